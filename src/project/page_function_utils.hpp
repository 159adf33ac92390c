#pragma once

#include "support/json.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kestrion::page_function_utils {

// One page function as read from a page or component file. Before reduction a call of
// another function stands in `steps` as the callee's name.
struct PageFunction {
    std::string name;
    std::vector<std::string> steps;
    std::string file_path;
    std::vector<std::string> dependencies;

    bool operator==(const PageFunction&) const = default;
};

using FunctionMap = std::unordered_map<std::string, PageFunction>;

// One candidate: the 1-based window [startIdx, endIdx) of the test steps a function performs.
struct SearchedFunction {
    std::uint64_t start_idx = 0;
    std::uint64_t end_idx = 0;
    std::string func_name;
    std::string filepath;
    std::vector<std::string> dependencies;

    bool operator==(const SearchedFunction&) const = default;
};

Json to_json(const SearchedFunction& found);
Json to_json(const std::vector<SearchedFunction>& found);

// Trims Unicode white space at both ends.
std::string_view trim(std::string_view text);

// The caller's line patterns, compiled once per search and tried in the caller's order;
// a pattern that does not compile never matches.
class LinePatterns {
public:
    explicit LinePatterns(const TextMap& patterns);
    ~LinePatterns();
    LinePatterns(const LinePatterns&) = delete;
    LinePatterns& operator=(const LinePatterns&) = delete;

    // The key of the first pattern matching anywhere in the trimmed line.
    std::optional<std::string> key_of(std::string_view line) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

FunctionMap read_functions(const std::string& proj_path, const TextMap& syntax_patterns,
    const std::string& test_case_type, const std::optional<std::vector<std::string>>& pages);

void get_page_paths(
    const std::filesystem::path& dir, const std::string& test_case_type, std::vector<std::string>& paths);

void read_functions_from_page(
    const std::string& page_path, const std::string& proj_path, FunctionMap& functions, const LinePatterns& patterns);

void get_functions_from_page(
    const std::string& page_path, const std::string& proj_path, FunctionMap& functions, const LinePatterns& patterns);

std::optional<PageFunction> parse_function_block(
    const std::string& page_path, const std::string& proj_path, const LinePatterns& patterns, std::string_view block);

std::string get_function_name(std::string_view page_path, std::string_view proj_path, std::string_view line);

std::optional<std::string> get_line_key(std::string_view line, const LinePatterns& patterns);

// Expands calls into the callees' steps. A function is left out when its expansion meets a
// call cycle, a missing callee, or grows past `max_steps` (it could never match then).
class Reducer {
public:
    Reducer(const FunctionMap& all, std::size_t max_steps);

    void reduce_fn(const PageFunction& function);
    const FunctionMap& reduced() const { return m_reduced; }
    FunctionMap take() { return std::move(m_reduced); }

private:
    void abandon(const std::vector<const PageFunction*>& chain);

    const FunctionMap& m_all;
    std::size_t m_max_steps;
    FunctionMap m_reduced;
    // Expansion failures are properties of the call graph, not of the caller, so they are kept.
    std::unordered_set<std::string> m_unmatchable;
};

FunctionMap reduce_all_fns(const FunctionMap& all, std::size_t max_steps);

// Every window of the test steps that equals the whole step list of a reduced function,
// ordered by start, then end, then insertion order into the tree.
std::vector<SearchedFunction> find_candidates(FunctionMap reduced, const std::vector<std::string>& test_steps);

std::vector<SearchedFunction> candidate_fns(const std::string& proj_path, const std::vector<std::string>& test_steps,
    const TextMap& syntax_patterns, const std::string& test_case_type,
    const std::optional<std::vector<std::string>>& pages);

// The command body's work: the search on a thread of its own; an empty list on any failure.
Json get_candidate_fns(std::string proj_path, std::vector<std::string> test_steps, TextMap syntax_patterns,
    std::string test_case_type, std::optional<std::vector<std::string>> pages);

} // namespace kestrion::page_function_utils
