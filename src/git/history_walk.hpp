#pragma once

// The commits reachable from HEAD in the order of libgit2's time-sorted revision walk, each read
// once (from the packs directly where they can be, else through the object database) and parsed
// here. libgit2's walk parses every commit and a lookup then parses it again in full, which
// costs as much as the rest of a history. Only commits in git's ordinary form are read this way;
// for anything else the caller takes libgit2's own walk, so answers and failures stay libgit2's.
#include "git/pack_reader.hpp"

#include <git2.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrion::git {

struct WalkedCommit {
    git_oid id;
    std::int64_t time; // the committer time, as git_commit_time gives it
    std::string_view author; // as git_commit_author()->name gives it
    std::string_view message; // as git_commit_message gives it
};

// Holds the raw commits the views of a walk point into.
class WalkedHistory {
public:
    WalkedHistory() = default;
    ~WalkedHistory();
    WalkedHistory(WalkedHistory&& other) noexcept;
    WalkedHistory& operator=(WalkedHistory&& other) noexcept;
    WalkedHistory(const WalkedHistory&) = delete;
    WalkedHistory& operator=(const WalkedHistory&) = delete;

    std::vector<WalkedCommit> commits;
    // Takes over one reference to a raw object the views point into.
    void hold(git_odb_object* object) { m_objects.push_back(object); }
    // Where commits read from packs are kept.
    Arena& arena() { return m_arena; }

private:
    std::vector<git_odb_object*> m_objects;
    Arena m_arena;
};

// nullopt where HEAD or any commit met is not plain (a missing or odd object, a header line git
// would not write): libgit2's walk then decides what the answer or the failure is.
std::optional<WalkedHistory> walk_head_history(git_repository* repo);

} // namespace kestrion::git
