#pragma once

// Read-only view of the test agent's run database: one session's steps and outcome.
#include "support/expected.hpp"
#include "support/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrion::kestrion_db {

struct KestrionStepResultRow {
    std::optional<std::string> created_at;
    std::string browser_session_id;
    std::int64_t step_number = 0;
    std::string step_type;
    std::optional<std::string> status;
    std::optional<std::string> progress;
    std::optional<std::string> summary;
    std::optional<std::string> failure_message;
    std::optional<std::string> next_step;
    std::optional<std::string> thinking;

    Json to_json() const;
};

struct KestrionSessionSnapshot {
    std::vector<KestrionStepResultRow> step_results;
    std::string status;
    std::optional<std::string> failure_reason;
    std::optional<std::string> last_evaluation_previous_goal;
    std::optional<std::string> test_session_status;

    Json to_json() const;
};

// $HOME/.local/share/kestrion/data/kestrion.db
std::optional<std::string> run_db_path();

// The status and failure reason of the de-duplicated rows and the latest evaluation.
std::pair<std::string, std::optional<std::string>> compute_status(
    const std::vector<KestrionStepResultRow>& rows, const std::optional<std::string>& latest_evaluation);

Result<KestrionSessionSnapshot> get_kestrion_session_snapshot(
    const std::string& test_session_id, std::optional<std::uint32_t> steps_limit);

} // namespace kestrion::kestrion_db
