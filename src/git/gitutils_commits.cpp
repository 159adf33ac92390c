#include "git/gitutils_commits.hpp"
#include "git/gitutils.hpp"
#include "support/json_text.hpp"

#include <ctime>
#include <fmt/format.h>

namespace kestrion::git {

namespace {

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
        len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t c = b & (0x7F >> len);
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        return c;
    }

    std::size_t start_of_last(std::string_view s)
    {
        std::size_t i = s.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            --i;
        return i;
    }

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
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm {};
    if (!gmtime_r(&t, &tm))
        return "";
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec);
}

namespace {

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
        std::string_view msg = message ? message : "";
        if (!valid_text(msg))
            return make_error("commit message is not valid UTF-8 text");
        const git_signature* author = git_commit_author(commit);
        f.author = author && author->name ? author->name : "";
        if (!valid_text(f.author))
            return make_error("commit author is not valid UTF-8 text");
        f.message = trimmed(msg);
        f.time = format_commit_time(git_commit_time(commit));
        return f;
    }

} // namespace

Result<std::string> commit_record_text(const git_commit* commit)
{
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

GitResult<Identity> read_identity(git_repository* repo)
{
    auto config = acquire<Config>(git_repository_config, repo);
    if (!config)
        return std::unexpected(config.error());
    Identity who;
    for (auto [key, out] : { std::pair { "user.name", &who.name }, std::pair { "user.email", &who.email } }) {
        Buf buf;
        if (auto ok = check(git_config_get_string_buf(buf.get(), config->get(), key)); !ok)
            return std::unexpected(ok.error());
        if (!valid_text(buf.view()))
            return std::unexpected(GitError { -1, 0, fmt::format("{} is not valid UTF-8 text", key) });
        *out = std::string(buf.view());
    }
    return who;
}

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
    return Commit(reinterpret_cast<git_commit*>(commit->release()));
}

GitResult<git_oid> commit_index(git_repository* repo, git_index* index, const Identity& who, const std::string& message,
    const std::vector<const git_commit*>& parents)
{
    git_oid tree_id {};
    if (auto ok = check(git_index_write_tree(&tree_id, index)); !ok)
        return std::unexpected(ok.error());
    auto tree = acquire<Tree>(git_tree_lookup, repo, &tree_id);
    if (!tree)
        return std::unexpected(tree.error());
    auto sig = acquire<Signature>(git_signature_now, who.name.c_str(), who.email.c_str());
    if (!sig)
        return std::unexpected(sig.error());
    std::vector<const git_commit*> list = parents;
    git_oid out {};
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
    auto who = read_identity(repo->get());
    if (!who)
        return failure_reply(who.error());
    auto index = acquire<Index>(git_repository_index, repo->get());
    if (!index)
        return failure_reply(index.error());
    auto parent = head_commit_or_unborn(repo->get());
    if (!parent)
        return failure_reply(parent.error());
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
            auto commit = acquire<Commit>(git_commit_lookup, repo, &id);
            if (!commit)
                return std::unexpected(commit.error());
            if (auto taken = take(commit->get()); !taken)
                return std::unexpected(GitError { -1, 0, taken.error() });
        }
        return {};
    }

} // namespace

Result<std::string> get_commit_history(const std::string& repo_path)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return make_error(open_failure_text(repo.error()));
    // A repository without commits has no history to walk.
    if (git_repository_head_unborn(repo->get()) == 1)
        return std::string("{\"commit_logs\":[]}");
    auto walk = acquire<Revwalk>(git_revwalk_new, repo->get());
    if (!walk)
        return make_error(full_error_text(walk.error()));
    if (auto ok = check(git_revwalk_push_head(walk->get())); !ok)
        return make_error(full_error_text(ok.error()));
    if (auto ok = check(git_revwalk_sorting(walk->get(), GIT_SORT_TIME)); !ok)
        return make_error(full_error_text(ok.error()));
    // Each record's text goes into the array as a string: written escaped, straight into the answer.
    std::string out = "{\"commit_logs\":[";
    bool first = true;
    auto records = walk_commits(repo->get(), walk->get(), [&](const git_commit* commit) -> Result<void> {
        auto f = TRY(record_fields(commit));
        if (!first)
            out += ',';
        first = false;
        out += "\"{\\\"commit_id\\\":";
        json_text::append_string_nested(out, f.id);
        out += ",\\\"commit_message\\\":";
        json_text::append_string_nested(out, f.message);
        out += ",\\\"commit_author\\\":";
        json_text::append_string_nested(out, f.author);
        out += ",\\\"commit_time\\\":";
        json_text::append_string_nested(out, f.time);
        out += "}\"";
        return {};
    });
    if (!records)
        return make_error(full_error_text(records.error()));
    out += "]}";
    return out;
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
    const char* local_name = nullptr;
    const char* up_name = nullptr;
    if (auto ok = check(git_branch_name(&local_name, local->get())); !ok)
        return failure_reply(ok.error());
    if (auto ok = check(git_branch_name(&up_name, upstream->get())); !ok)
        return failure_reply(ok.error());
    if (!valid_text(local_name) || !valid_text(up_name))
        return reply_text(-1, "branch name is not valid UTF-8 text");
    std::string range = fmt::format("{}..{}", up_name, local_name);
    if (auto ok = check(git_revwalk_push_range(walk->get(), range.c_str())); !ok)
        return failure_reply(ok.error());
    Json list = Json::array();
    auto records = walk_commits(repo->get(), walk->get(), [&](const git_commit* commit) -> Result<void> {
        list.push_back(TRY(commit_record_text(commit)));
        return {};
    });
    if (!records)
        return failure_reply(records.error());
    return reply_text(0, "success", std::move(list));
}

} // namespace kestrion::git
