#include "git/gitutils.hpp"
#include "git/gitutils_frame.hpp"
#include "git/status_scan.hpp"

#include <git2/sys/repository.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrion::git {

Json status_codes(unsigned int flags)
{
    Json codes = Json::array();
    for (unsigned int bit = 0; bit < 16; ++bit)
        if (flags & (1u << bit))
            codes.push_back(bit + 1);
    if (codes.empty())
        codes.push_back(0);
    return codes;
}

namespace {

    // The path an entry is reported under; no renames are looked for, so old and new are one.
    const char* entry_path(const git_status_entry* entry)
    {
        const git_diff_delta* delta = entry->head_to_index ? entry->head_to_index : entry->index_to_workdir;
        return delta ? delta->old_file.path : nullptr;
    }

    // HEAD-to-index changes as status flags, in the diff's order: path order.
    using StagedFlags = std::vector<std::pair<std::string, unsigned int>>;

    // The report of a status list. `staged` joins in as libgit2 pairs its own HEAD-to-index
    // diff with the work-tree one: in path order, one entry with the flags of both per path.
    Result<std::string> status_report(git_status_list* list, const StagedFlags& staged = {})
    {
        Json out = Json::array();
        std::size_t n = git_status_list_entrycount(list), i = 0, s = 0;
        while (i < n || s < staged.size()) {
            const git_status_entry* entry = i < n ? git_status_byindex(list, i) : nullptr;
            const char* path = entry ? entry_path(entry) : nullptr;
            if (entry && (!path || !valid_text(path)))
                return make_error("status path is not valid UTF-8 text");
            unsigned int flags = 0;
            if (entry && (s == staged.size() || std::strcmp(path, staged[s].first.c_str()) <= 0)) {
                flags = static_cast<unsigned int>(entry->status);
                ++i;
            } else {
                entry = nullptr;
            }
            if (s < staged.size() && (!entry || staged[s].first == path)) {
                path = staged[s].first.c_str();
                flags |= staged[s].second;
                ++s;
                if (!valid_text(path))
                    return make_error("status path is not valid UTF-8 text");
            }
            Json item = Json::object();
            item[path] = status_codes(flags);
            out.push_back(std::move(item));
        }
        return dump_json(out);
    }

    constexpr unsigned int status_flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;

    Result<std::string> full_status(git_repository* repo)
    {
        git_status_options opts = GIT_STATUS_OPTIONS_INIT;
        opts.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
        opts.flags = status_flags;
        auto list = acquire<StatusList>(git_status_list_new, repo, &opts);
        if (!list)
            return make_error(full_error_text(list.error()));
        return status_report(list->get());
    }

    // A parsed index kept between status calls: reading and checksumming a large index costs
    // more than the rest of a status. Only a status holding `lock` touches it.
    struct CachedIndex {
        std::mutex lock;
        Index index;
        std::string staged_key; // HEAD's tree and the index checksum `staged` was found for
        std::vector<std::string> staged;
        StagedFlags staged_flags;
        bool staged_gitlink = false; // a gitlink's change also hangs on the submodule's settings
        // The index's folders for the scan, and the checksum of the entries they point into:
        // libgit2 re-reads an index whose file changed without a word.
        std::shared_ptr<const StatusTree> tree;
        git_oid tree_checksum {};
    };

    class IndexCache {
    public:
        std::shared_ptr<CachedIndex> get(const std::string& index_path)
        {
            std::lock_guard guard(m_lock);
            auto it = m_entries.find(index_path);
            if (it == m_entries.end()) {
                if (m_entries.size() >= capacity)
                    m_entries.erase(std::min_element(m_entries.begin(), m_entries.end(),
                        [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; }));
                it = m_entries.emplace(index_path, Slot { std::make_shared<CachedIndex>(), 0 }).first;
            }
            it->second.last_use = ++m_clock;
            return it->second.entry;
        }

    private:
        static constexpr std::size_t capacity = 8;
        std::mutex m_lock;
        struct Slot {
            std::shared_ptr<CachedIndex> entry;
            std::uint64_t last_use;
        };
        std::map<std::string, Slot> m_entries;
        std::uint64_t m_clock = 0;
    };

    IndexCache& index_cache()
    {
        static IndexCache cache;
        return cache;
    }

    // Indexes written with index.skipHash end in zeros instead of a checksum.
    bool has_checksum(git_index* index)
    {
        static const git_oid zero {};
        const git_oid* sum = git_index_checksum(index);
        return sum && !git_oid_equal(sum, &zero);
    }

    // The index file's closing checksum equals the one of the parsed copy: same content. Stat
    // data alone could miss a rewrite of the same size in the same second on a reused inode.
    bool index_file_matches(const std::string& path, git_index* index)
    {
        constexpr std::size_t sha1_size = 20;
        const git_oid* sum = git_index_checksum(index);
        if (!has_checksum(index))
            return false;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st;
        unsigned char trailer[sha1_size];
        bool same = fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(sha1_size)
            && pread(fd, trailer, sha1_size, st.st_size - static_cast<off_t>(sha1_size))
                == static_cast<ssize_t>(sha1_size)
            && std::memcmp(trailer, sum->id, sha1_size) == 0;
        close(fd);
        return same;
    }

    // Lends the cached index to one repository handle and takes it back on scope exit.
    class IndexLoan {
    public:
        IndexLoan(git_repository* repo, git_index* index)
            : m_repo(repo)
        {
            git_repository_set_index(repo, index);
        }
        ~IndexLoan() { git_repository_set_index(m_repo, nullptr); }
        IndexLoan(const IndexLoan&) = delete;
        IndexLoan& operator=(const IndexLoan&) = delete;

    private:
        git_repository* m_repo;
    };

    std::string oid_text(const git_oid* oid)
    {
        char hex[GIT_OID_HEXSZ + 1];
        git_oid_tostr(hex, sizeof hex, oid);
        return hex;
    }

    // The status of literal paths, never none (an empty list means every path); `show` says
    // whether HEAD's tree is compared with the index too.
    std::optional<StatusList> paths_status(git_repository* repo, std::vector<std::string> paths, git_status_show_t show)
    {
        StrArray list(std::move(paths));
        git_status_options opts = GIT_STATUS_OPTIONS_INIT;
        opts.show = show;
        // Literal paths; the index was brought up to date before.
        opts.flags = status_flags | GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH | GIT_STATUS_OPT_NO_REFRESH;
        opts.pathspec = *list.get();
        auto status = acquire<StatusList>(git_status_list_new, repo, &opts);
        if (!status)
            return std::nullopt;
        return std::move(*status);
    }

    // The status flags libgit2 gives a HEAD-to-index change found without looking for renames.
    unsigned int index_delta_flags(git_delta_t delta)
    {
        switch (delta) {
        case GIT_DELTA_ADDED:
        case GIT_DELTA_COPIED:
            return GIT_STATUS_INDEX_NEW;
        case GIT_DELTA_DELETED:
            return GIT_STATUS_INDEX_DELETED;
        case GIT_DELTA_MODIFIED:
            return GIT_STATUS_INDEX_MODIFIED;
        case GIT_DELTA_TYPECHANGE:
            return GIT_STATUS_INDEX_TYPECHANGE;
        case GIT_DELTA_CONFLICTED:
            return GIT_STATUS_CONFLICTED;
        default:
            return GIT_STATUS_CURRENT;
        }
    }

    // Paths where HEAD's tree and the index differ, remembered for the pair they were found for.
    bool find_staged(git_repository* repo, CachedIndex& cached)
    {
        auto head = acquire<Reference>(git_repository_head, repo);
        if (!head)
            return false;
        auto tree = acquire<Object>(git_reference_peel, head->get(), GIT_OBJECT_TREE);
        if (!tree)
            return false;
        // An index written without a checksum names no content: nothing to remember it by.
        std::string key = has_checksum(cached.index.get())
            ? oid_text(git_object_id(tree->get())) + oid_text(git_index_checksum(cached.index.get()))
            : std::string();
        if (!key.empty() && key == cached.staged_key)
            return true;
        git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
        // The flags libgit2's status diffs with; every submodule change is kept.
        opts.flags = GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
        opts.ignore_submodules = GIT_SUBMODULE_IGNORE_NONE;
        git_diff* raw = nullptr;
        if (git_diff_tree_to_index(&raw, repo, reinterpret_cast<git_tree*>(tree->get()), cached.index.get(), &opts) < 0)
            return false;
        std::unique_ptr<git_diff, GitFree<git_diff, git_diff_free>> diff(raw);
        std::vector<std::string> staged;
        StagedFlags flags;
        bool gitlink = false;
        for (std::size_t i = 0, n = git_diff_num_deltas(raw); i < n; ++i) {
            const git_diff_delta* delta = git_diff_get_delta(raw, i);
            staged.emplace_back(delta->old_file.path);
            staged.emplace_back(delta->new_file.path);
            flags.emplace_back(delta->old_file.path, index_delta_flags(delta->status));
            gitlink
                = gitlink || delta->old_file.mode == GIT_FILEMODE_COMMIT || delta->new_file.mode == GIT_FILEMODE_COMMIT;
        }
        cached.staged = std::move(staged);
        cached.staged_flags = std::move(flags);
        cached.staged_gitlink = gitlink;
        cached.staged_key = std::move(key);
        return true;
    }

    // Built once per parsed index; an index without a checksum is re-read on every call.
    const StatusTree& status_tree(CachedIndex& cached)
    {
        git_index* index = cached.index.get();
        if (!cached.tree || !has_checksum(index) || !git_oid_equal(&cached.tree_checksum, git_index_checksum(index))) {
            cached.tree = build_status_tree(index);
            if (has_checksum(index))
                git_oid_cpy(&cached.tree_checksum, git_index_checksum(index));
        }
        return *cached.tree;
    }

    thread_local bool last_status_scanned = false;

    // The status of only the paths a stat scan could not clear; the same report as the full
    // walk, as libgit2 still judges every reported path. nullopt where only the full walk will do.
    std::optional<Result<std::string>> scanned_status(git_repository* repo)
    {
        if (git_repository_is_bare(repo) || git_repository_head_unborn(repo) != 0)
            return std::nullopt;
        Buf index_buf;
        if (git_repository_item_path(index_buf.get(), repo, GIT_REPOSITORY_ITEM_INDEX) < 0)
            return std::nullopt;
        std::string index_path(index_buf.view());
        struct stat st;
        // A parsed copy never forgets entries of a file that went away: only a file is trusted.
        if (stat(index_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;

        auto cached = index_cache().get(index_path);
        std::lock_guard guard(cached->lock);
        if (!cached->index) {
            auto index = acquire<Index>(git_index_open, index_path.c_str());
            if (!index)
                return std::nullopt;
            cached->index = std::move(*index);
            cached->tree.reset();
        } else if (!index_file_matches(index_path, cached->index.get())) {
            cached->tree.reset();
            if (git_index_read(cached->index.get(), 1) < 0) {
                cached->index.reset();
                return std::nullopt;
            }
        }
        git_index* index = cached->index.get();
        IndexLoan loan(repo, index);
        // Case, file-mode and link handling follow the repository's configuration of today.
        if (git_index_set_caps(index, GIT_INDEX_CAPABILITY_FROM_OWNER) < 0
            || (git_index_caps(index) & GIT_INDEX_CAPABILITY_IGNORE_CASE))
            return std::nullopt;
        if (!find_staged(repo, *cached))
            return std::nullopt;

        const char* workdir = git_repository_workdir(repo);
        if (!workdir)
            return std::nullopt;
        std::size_t limit = std::max<std::size_t>(64, git_index_entrycount(index) / 8);
        auto suspects = find_status_suspects(workdir, index, status_tree(*cached), limit);
        if (!suspects)
            return std::nullopt;
        suspects->insert(suspects->end(), cached->staged.begin(), cached->staged.end());
        std::sort(suspects->begin(), suspects->end());
        suspects->erase(std::unique(suspects->begin(), suspects->end()), suspects->end());
        last_status_scanned = true;
        // An empty path list would mean every path.
        if (suspects->empty())
            return Result<std::string>("[]");

        // Reading HEAD's trees is most of libgit2's share of the time. The HEAD-to-index changes
        // are known for this HEAD and index, so libgit2 compares the paths with the work tree only.
        bool staged_known = !cached->staged_gitlink;
        auto list = paths_status(repo, std::move(*suspects),
            staged_known ? GIT_STATUS_SHOW_WORKDIR_ONLY : GIT_STATUS_SHOW_INDEX_AND_WORKDIR);
        if (!list)
            return std::nullopt; // the full walk answers with its own error
        return status_report(list->get(), staged_known ? cached->staged_flags : StagedFlags());
    }

} // namespace

namespace detail {
    bool last_status_was_scanned() { return last_status_scanned; }
    Result<std::string> full_repo_status(const std::string& repo_path)
    {
        auto repo = open_repository(repo_path);
        if (!repo)
            return make_error(open_failure_text(repo.error()));
        return full_status(repo->get());
    }
} // namespace detail

Result<std::string> get_repo_status(const std::string& repo_path)
{
    last_status_scanned = false;
    auto repo = open_repository(repo_path);
    if (!repo)
        return make_error(open_failure_text(repo.error()));
    if (auto scanned = scanned_status(repo->get()))
        return std::move(*scanned);
    last_status_scanned = false;
    return full_status(repo->get());
}

namespace {

    std::string stage_or_unstage(git_repository* repo, git_index* index, const std::string& file_path, bool stage)
    {
        StrArray pathspec({ file_path == "." ? std::string("*") : file_path });
        if (stage) {
            if (auto ok = check(git_index_add_all(index, pathspec.get(), GIT_INDEX_ADD_DEFAULT, nullptr, nullptr)); !ok)
                return failure_reply(ok.error());
        } else {
            // Without commits there is no target: the entries leave the index.
            Object target;
            if (auto head = acquire<Reference>(git_repository_head, repo)) {
                auto commit = acquire<Object>(git_reference_peel, head->get(), GIT_OBJECT_COMMIT);
                if (!commit)
                    return failure_reply(commit.error());
                target = std::move(*commit);
            } else if (!is_failure(head.error().code, FailureKind::UnbornBranch)) {
                return reply_text(-1, "Unable to resolve HEAD");
            }
            if (auto ok = check(git_reset_default(repo, target.get(), pathspec.get())); !ok)
                return failure_reply(ok.error());
        }
        if (auto ok = check(git_index_write(index)); !ok)
            return failure_reply(ok.error());
        return reply_text(0, "success");
    }

    std::string discard(git_repository* repo, const std::string& file_path)
    {
        git_checkout_options opts = GIT_CHECKOUT_OPTIONS_INIT;
        opts.checkout_strategy = GIT_CHECKOUT_FORCE;
        StrArray paths({ file_path });
        if (file_path != ".") {
            // One exact path: "a[1].txt" must not match "a1.txt".
            opts.checkout_strategy |= GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
            opts.paths = *paths.get();
        }
        if (auto ok = check(git_checkout_head(repo, &opts)); !ok)
            return failure_reply(ok.error());
        return reply_text(0, "success");
    }

} // namespace

std::string modify_file_status(const std::string& repo_path, const std::string& file_path, const std::string& action)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    auto index = acquire<Index>(git_repository_index, repo->get());
    if (!index)
        return failure_reply(index.error());
    bool known = action == "stage" || action == "unstage" || action == "discard";
    if (!known)
        return reply_text(-1, "unknown action");
    // libgit2 takes C strings: a NUL would silently cut the path short.
    if (file_path.find('\0') != std::string::npos)
        return reply_text(-1, "file path contains a NUL character");
    if (action == "discard")
        return discard(repo->get(), file_path);
    return stage_or_unstage(repo->get(), index->get(), file_path, action == "stage");
}

} // namespace kestrion::git
