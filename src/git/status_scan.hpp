#pragma once

// A quick pass over the working tree that finds every path whose status could be anything but
// "unchanged": tracked files whose stat data no longer matches their index entry (or that are
// too new to trust it), missing ones, entries libgit2 treats specially, and names the index
// does not hold. libgit2 then judges only those paths, which spares it stat-ing and sorting
// the whole tree on every status.
#include <git2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrion::git {

// The index's folders and files as the scan walks them. It points into the index's entries:
// valid while the index is neither re-read nor changed.
class StatusTree;
std::shared_ptr<const StatusTree> build_status_tree(git_index* index);

// Relative "/"-separated paths, sorted and unique, meant as a literal path list: a folder
// stands for everything below it. nullopt when the tree could not be read or more than
// `max_suspects` paths turned up; a full status is then both surer and quicker. `tree` is
// the one built from `index`. `threads` 0 leaves the number of threads to the index's size.
std::optional<std::vector<std::string>> find_status_suspects(const std::string& workdir, git_index* index,
    const StatusTree& tree, std::size_t max_suspects, unsigned threads = 0);
std::optional<std::vector<std::string>> find_status_suspects(
    const std::string& workdir, git_index* index, std::size_t max_suspects, unsigned threads = 0);

} // namespace kestrion::git
