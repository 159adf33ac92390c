/*
 * Creates commits from the index and turns commit history into JSON text. Creation reads the
 * identity, finds the parent and hands both to commit_index, which writes tree and commit. The
 * full history comes from walk_head_history, formatted on up to four threads, and falls back to a
 * libgit2 walk when that gives no answer; both paths write records through append_nested_record.
 * Outgoing commits use the libgit2 walk with a range. Text must pass the UTF-8 check before it is
 * trimmed or written, since the decoder relies on it.
 */
#include "git/gitutils_commits.hpp"
#include "git/gitutils.hpp"
#include "git/history_walk.hpp"
#include "support/json_text.hpp"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrion::git {

namespace {

    // These are the code points Unicode gives the White_Space property. Zero-width ones such as
    // U+200B are not among them and stay in the text.
    bool is_unicode_space(char32_t c)
    {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
            || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    }

    // Decodes the code point starting at `i` of valid UTF-8 and gives its length.
    char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len)
    {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            len = 1;
            return b;
        }
        // The lead byte gives the length, and the shifted mask strips its length bits. For C2 A0,
        // len is 2 and the mask 0x1F, leaving 0x02; shifted by six and joined with 0x20 from the
        // second byte, that gives U+00A0.
        len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t c = b & (0x7F >> len);
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        return c;
    }

    std::size_t start_of_last(std::string_view s)
    {
        // Needs a non-empty view, or size() - 1 wraps around. Continuation bytes have the form
        // 10xxxxxx, so stepping back over them lands on the last character's lead byte.
        std::size_t i = s.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            --i;
        return i;
    }

    // Gives a view into the caller's bytes without copying, so it is valid only as long as they
    // are. Text made only of spaces becomes empty in the first loop.
    std::string_view trimmed(std::string_view text)
    {
        std::size_t len = 0;
        while (!text.empty() && is_unicode_space(decode_at(text, 0, len)))
            text.remove_prefix(len);
        while (!text.empty()) {
            std::size_t start = start_of_last(text);
            if (!is_unicode_space(decode_at(text, start, len)))
                break;
            text.remove_suffix(text.size() - start);
        }
        return text;
    }

} // namespace

std::string trim_unicode_space(std::string_view text) { return std::string(trimmed(text)); }

std::string format_commit_time(std::int64_t seconds)
{
    // Zero gives "1970-01-01 00:00:00 UTC". gmtime_r fills the caller's own struct, which matters
    // because the history threads can get here through append_commit_time.
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm {};
    if (!gmtime_r(&t, &tm))
        return "";
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec);
}

namespace {

    // The message and author are views into the git_commit, so the fields must be used before that
    // commit is freed. The id and time are held by value.
    struct RecordFields {
        char id[GIT_OID_HEXSZ + 1] = {};
        std::string_view message;
        std::string_view author;
        std::string time;
    };

    Result<RecordFields> record_fields(const git_commit* commit)
    {
        RecordFields f;
        git_oid_tostr(f.id, sizeof f.id, git_commit_id(commit));
        const char* message = git_commit_message(commit);
        // A missing message or author name becomes empty text rather than a failure.
        std::string_view msg = message ? message : "";
        if (!valid_text(msg))
            return make_error("commit message is not valid UTF-8 text");
        const git_signature* author = git_commit_author(commit);
        f.author = author && author->name ? author->name : "";
        if (!valid_text(f.author))
            return make_error("commit author is not valid UTF-8 text");
        // Trimming comes after the check above because decode_at expects valid UTF-8.
        f.message = trimmed(msg);
        f.time = format_commit_time(git_commit_time(commit));
        return f;
    }

} // namespace

Result<std::string> commit_record_text(const git_commit* commit)
{
    // The JSON is written by hand, with a fixed member order. The result is the text of one
    // object, which get_outgoing_commits stores as a string element of its list.
    auto f = TRY(record_fields(commit));
    std::string out;
    out.reserve(f.message.size() + f.author.size() + 128);
    out += "{\"commit_id\":";
    json_text::append_string(out, f.id);
    out += ",\"commit_message\":";
    json_text::append_string(out, f.message);
    out += ",\"commit_author\":";
    json_text::append_string(out, f.author);
    out += ",\"commit_time\":";
    json_text::append_string(out, f.time);
    out += '}';
    return out;
}

// Both settings are required: if either is missing the error goes back and no default name is made
// up.
GitResult<Identity> read_identity(git_repository* repo)
{
    auto config = acquire<Config>(git_repository_config, repo);
    if (!config)
        return std::unexpected(config.error());
    Identity who;
    for (auto [key, out] : { std::pair { "user.name", &who.name }, std::pair { "user.email", &who.email } }) {
        Buf buf;
        // The buffer variant works on a live config, while git_config_get_string needs a snapshot.
        if (auto ok = check(git_config_get_string_buf(buf.get(), config->get(), key)); !ok)
            return std::unexpected(ok.error());
        if (!valid_text(buf.view()))
            return std::unexpected(GitError { -1, 0, fmt::format("{} is not valid UTF-8 text", key) });
        *out = std::string(buf.view());
    }
    return who;
}

// Has three outcomes: the commit HEAD leads to, a successful but null handle when there are no
// commits yet, or an error. Callers must test the handle as well as the result.
GitResult<Commit> head_commit_or_unborn(git_repository* repo)
{
    auto head = acquire<Reference>(git_repository_head, repo);
    if (!head) {
        if (is_failure(head.error().code, FailureKind::UnbornBranch))
            return Commit();
        return std::unexpected(head.error());
    }
    auto commit = acquire<Object>(git_reference_peel, head->get(), GIT_OBJECT_COMMIT);
    if (!commit)
        return std::unexpected(commit.error());
    // release() hands over the pointer, so only the new handle frees it. The cast is valid because
    // the peel asked for a commit.
    return Commit(reinterpret_cast<git_commit*>(commit->release()));
}

GitResult<git_oid> commit_index(git_repository* repo, git_index* index, const Identity& who, const std::string& message,
    const std::vector<const git_commit*>& parents)
{
    git_oid tree_id {};
    // Writes the index as tree objects in the repository. An index with unresolved conflicts fails
    // here, before any commit exists.
    if (auto ok = check(git_index_write_tree(&tree_id, index)); !ok)
        return std::unexpected(ok.error());
    auto tree = acquire<Tree>(git_tree_lookup, repo, &tree_id);
    if (!tree)
        return std::unexpected(tree.error());
    auto sig = acquire<Signature>(git_signature_now, who.name.c_str(), who.email.c_str());
    if (!sig)
        return std::unexpected(sig.error());
    // The copy is not const, so data() gives a pointer to modifiable elements, which
    // parents.data() would not.
    std::vector<const git_commit*> list = parents;
    git_oid out {};
    // Naming HEAD moves the current branch to the new commit, or creates it when unborn. libgit2
    // refuses if the first parent is not the branch's present tip, so the parents must start with
    // HEAD's commit. One signature serves as author and committer.
    if (auto ok = check(git_commit_create(&out, repo, "HEAD", sig->get(), sig->get(), nullptr, message.c_str(),
            tree->get(), list.size(), list.data()));
        !ok)
        return std::unexpected(ok.error());
    return out;
}

std::string create_commit(const std::string& repo_path, const std::string& message)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    // Read before the index is touched, so a missing name or email ends the call with nothing
    // written.
    auto who = read_identity(repo->get());
    if (!who)
        return failure_reply(who.error());
    auto index = acquire<Index>(git_repository_index, repo->get());
    if (!index)
        return failure_reply(index.error());
    auto parent = head_commit_or_unborn(repo->get());
    if (!parent)
        return failure_reply(parent.error());
    // Holds borrowed pointers; parent keeps the commit alive until the call returns. The list
    // stays empty for a first commit.
    std::vector<const git_commit*> parents;
    if (*parent)
        parents.push_back(parent->get());
    if (auto id = commit_index(repo->get(), index->get(), *who, message, parents); !id)
        return failure_reply(id.error());
    return reply_text(0, "Success");
}

namespace {

    // Walks what is pushed on `walk`, handing each commit to `take`.
    template<typename Take> GitResult<void> walk_commits(git_repository* repo, git_revwalk* walk, Take take)
    {
        git_oid id {};
        for (;;) {
            int rc = git_revwalk_next(&id, walk);
            if (rc == GIT_ITEROVER)
                break;
            if (rc < 0)
                return std::unexpected(last_error(rc));
            // The handle lives for one pass, so take must copy whatever it wants to keep. An error
            // from take ends the walk and is passed on as a GitError with code -1.
            auto commit = acquire<Commit>(git_commit_lookup, repo, &id);
            if (!commit)
                return std::unexpected(commit.error());
            if (auto taken = take(commit->get()); !taken)
                return std::unexpected(GitError { -1, 0, taken.error() });
        }
        return {};
    }

    // One record's text as it reads inside the answer: a string holding the record's JSON.
    void append_nested_record(
        std::string& out, std::string_view id, std::string_view message, std::string_view author, std::string_view time)
    {
        // Each key's quotes are escaped once because the whole record sits inside a JSON string;
        // its values need escaping twice. Parsing the answer gives strings, and parsing one of
        // those gives the record.
        out += "\"{\\\"commit_id\\\":";
        json_text::append_string_nested(out, id);
        out += ",\\\"commit_message\\\":";
        json_text::append_string_nested(out, message);
        out += ",\\\"commit_author\\\":";
        json_text::append_string_nested(out, author);
        out += ",\\\"commit_time\\\":";
        json_text::append_string_nested(out, time);
        out += "}\"";
    }

    // format_commit_time's text for times from 1970 to 9999, written without the C library's
    // calendar; other times take format_commit_time itself.
    void append_commit_time(std::string& out, std::int64_t seconds)
    {
        // The bound is exclusive and keeps the year within the four digits of the template below.
        constexpr std::int64_t year_10000 = 253402300800;
        if (seconds < 0 || seconds >= year_10000) {
            out += format_commit_time(seconds);
            return;
        }
        // Splits into whole days and seconds of the day. For 951782400 that is 11016 and 0, so z
        // is 730484, the era 4 and the day of the era 146096.
        std::int64_t days = seconds / 86400, rest = seconds % 86400;
        // Days to a civil date (proleptic Gregorian), counted in 400-year eras from 0000-03-01.
        std::int64_t z = days + 719468;
        std::int64_t era = z / 146097;
        std::int64_t doe = z - era * 146097;
        // Taking out the leap days before dividing gives the year of the era. For day 146096 it is
        // (146096 - 100 + 4 - 1) / 365 = 399, and the day of the year is 365.
        std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        // Months count from March, so a leap day falls at the very end of the year; 153 is the
        // length of five months from March on. Day 365 gives mp 11 and day 365 - 337 + 1 = 29.
        std::int64_t mp = (5 * doy + 2) / 153;
        std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
        // An mp of 10 or 11 is January or February, which belong to the next calendar year. Here
        // mp 11 gives month 2 and year 399 + 1600 + 1, so the date is 2000-02-29.
        std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
        std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
        char text[] = "0000-00-00 00:00:00 UTC";
        // Writes exactly two digits, so v must lie in 0 to 99; the range test at the top ensures
        // that for the century too.
        auto two = [&](std::size_t at, std::int64_t v) {
            text[at] = static_cast<char>('0' + v / 10);
            text[at + 1] = static_cast<char>('0' + v % 10);
        };
        two(0, year / 100);
        two(2, year % 100);
        two(5, month);
        two(8, day);
        two(11, rest / 3600);
        two(14, rest / 60 % 60);
        two(17, rest % 60);
        // One less than the array's size leaves out the closing NUL.
        out.append(text, sizeof text - 1);
    }

    // Records of `commits`, comma-separated; false when a text is not valid UTF-8.
    bool append_walked_records(std::string& out, std::span<const WalkedCommit> commits)
    {
        char id[GIT_OID_HEXSZ + 1];
        std::string time;
        for (const auto& c : commits) {
            // On false, out may already hold earlier records, so the caller must discard it.
            if (!valid_text(c.message) || !valid_text(c.author))
                return false;
            // Comparing addresses finds the first record of this part, so a part starts without a
            // comma; the joining code puts one between parts.
            if (&c != commits.data())
                out += ',';
            git_oid_tostr(id, sizeof id, &c.id);
            time.clear();
            append_commit_time(time, c.time);
            append_nested_record(out, id, trimmed(c.message), c.author, time);
        }
        return true;
    }

    // The answer from commits read and ordered here; nullopt where libgit2's walk must decide
    // (it also words the failure for a text that is not valid UTF-8).
    std::optional<std::string> history_from_own_walk(git_repository* repo)
    {
        auto history = walk_head_history(repo);
        if (!history)
            return std::nullopt;
        // The span borrows from history, which must outlive the helper threads.
        std::span<const WalkedCommit> all(history->commits);
        // Long histories are written in parts on a few threads: the walk alone is as long as
        // git's whole log.
        constexpr std::size_t per_part = 2048;
        // The integer division leaves fewer than 4096 commits on one thread, gives 5000 commits
        // two parts, and reaches the cap of four at 8192.
        std::size_t parts = std::clamp<std::size_t>(all.size() / per_part, 1, 4);
        std::vector<std::string> texts(parts);
        // Elements are char because vector<bool> packs several flags into one byte, and threads
        // setting neighbouring flags would race.
        std::vector<char> ok(parts, 0);
        auto write_part = [&](std::size_t k) {
            // Each part starts where the one before ends, so none is lost or repeated: 10001
            // commits in four parts split at 2500, 5000 and 7500.
            auto part = all.subspan(all.size() * k / parts, all.size() * (k + 1) / parts - all.size() * k / parts);
            std::size_t bytes = 0;
            for (const auto& c : part)
                bytes += c.message.size() + c.author.size() + 160;
            texts[k].reserve(bytes);
            ok[k] = append_walked_records(texts[k], part);
        };
        {
            // Leaving this block joins the helpers, so texts and ok are complete before they are
            // read below. The threads use these locals by reference, so the join must come first.
            std::vector<std::jthread> helpers;
            for (std::size_t k = 1; k < parts; ++k) {
                // Without a thread to spare, the part is written here.
                try {
                    helpers.emplace_back(write_part, k);
                } catch (const std::system_error&) {
                    write_part(k);
                }
            }
            write_part(0);
        }
        std::size_t bytes = 32;
        for (std::size_t k = 0; k < parts; ++k) {
            // One failed part drops the whole answer, and the caller starts again with the libgit2
            // walk.
            if (!ok[k])
                return std::nullopt;
            bytes += texts[k].size() + 1;
        }
        std::string out;
        out.reserve(bytes);
        out += "{\"commit_logs\":[";
        for (std::size_t k = 0; k < parts; ++k) {
            // The parts are joined in order, which keeps the order of the walk. With no commits
            // the single part is empty and the array stays empty.
            if (k > 0 && !texts[k].empty())
                out += ',';
            out += texts[k];
        }
        out += "]}";
        return out;
    }

    Result<std::string> history_from_revwalk(git_repository* repo)
    {
        auto walk = acquire<Revwalk>(git_revwalk_new, repo);
        if (!walk)
            return make_error(full_error_text(walk.error()));
        if (auto ok = check(git_revwalk_push_head(walk->get())); !ok)
            return make_error(full_error_text(ok.error()));
        if (auto ok = check(git_revwalk_sorting(walk->get(), GIT_SORT_TIME)); !ok)
            return make_error(full_error_text(ok.error()));
        // Each record's text goes into the array as a string: written escaped, straight into the answer.
        std::string out = "{\"commit_logs\":[";
        bool first = true;
        auto records = walk_commits(repo, walk->get(), [&](const git_commit* commit) -> Result<void> {
            auto f = TRY(record_fields(commit));
            if (!first)
                out += ',';
            first = false;
            // Written at once, because f's views point into a commit that walk_commits frees after
            // this call.
            append_nested_record(out, f.id, f.message, f.author, f.time);
            return {};
        });
        // A failure part way discards the records already collected.
        if (!records)
            return make_error(full_error_text(records.error()));
        out += "]}";
        return out;
    }

    // A repository without commits has no history to walk.
    template<typename Walk> Result<std::string> history_of(const std::string& repo_path, Walk walk)
    {
        auto repo = open_repository(repo_path);
        if (!repo)
            return make_error(open_failure_text(repo.error()));
        // Only 1 means unborn. A negative error code goes on to the walk.
        if (git_repository_head_unborn(repo->get()) == 1)
            return std::string("{\"commit_logs\":[]}");
        return walk(repo->get());
    }

} // namespace

namespace detail {
    Result<std::string> revwalk_commit_history(const std::string& repo_path)
    {
        return history_of(repo_path, history_from_revwalk);
    }
} // namespace detail

Result<std::string> get_commit_history(const std::string& repo_path)
{
    // The fallback starts from nothing, so no part of a failed first attempt reaches the answer.
    return history_of(repo_path, [](git_repository* repo) -> Result<std::string> {
        if (auto own = history_from_own_walk(repo))
            return std::move(*own);
        return history_from_revwalk(repo);
    });
}

std::string get_outgoing_commits(const std::string& repo_path, const std::string& branch_name)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    auto local = acquire<Reference>(git_branch_lookup, repo->get(), branch_name.c_str(), GIT_BRANCH_LOCAL);
    if (!local)
        return failure_reply(local.error());
    auto upstream = acquire<Reference>(git_branch_upstream, local->get());
    if (!upstream)
        return failure_reply(upstream.error(), "Remote upstream branch not found");
    auto walk = acquire<Revwalk>(git_revwalk_new, repo->get());
    if (!walk)
        return failure_reply(walk.error());
    // Both names point into their references, which stay alive to the end of the function.
    const char* local_name = nullptr;
    const char* up_name = nullptr;
    if (auto ok = check(git_branch_name(&local_name, local->get())); !ok)
        return failure_reply(ok.error());
    if (auto ok = check(git_branch_name(&up_name, upstream->get())); !ok)
        return failure_reply(ok.error());
    if (!valid_text(local_name) || !valid_text(up_name))
        return reply_text(-1, "branch name is not valid UTF-8 text");
    // The range selects commits reachable from the local branch but not from its upstream. If the
    // upstream is at B and the local branch continues with C and D, the list holds C and D. No
    // sorting is set, so libgit2's default order applies.
    std::string range = fmt::format("{}..{}", up_name, local_name);
    if (auto ok = check(git_revwalk_push_range(walk->get(), range.c_str())); !ok)
        return failure_reply(ok.error());
    Json list = Json::array();
    auto records = walk_commits(repo->get(), walk->get(), [&](const git_commit* commit) -> Result<void> {
        // TRY leaves the lambda on a bad record, which stops the walk and turns the whole call
        // into a failure reply.
        list.push_back(TRY(commit_record_text(commit)));
        return {};
    });
    if (!records)
        return failure_reply(records.error());
    return reply_text(0, "success", std::move(list));
}

} // namespace kestrion::git
