/*
 * Lists a repository's open pull requests or merge requests and the files one of them changes, in
 * one record shape for both GitHub and GitLab. Control runs from the free functions at the end
 * into create, which reads the URL of origin, takes owner and repository from it, loads the stored
 * token and settles the provider. The member functions then switch on that provider and call the
 * matching pair of helpers, which make one request and rebuild the answer item by item. The GitHub
 * helpers refuse a whole list over one malformed item, while the GitLab ones fill gaps with
 * defaults. GitHub times are also rewritten in UTC.
 */
#include "git/version_control.hpp"

#include "account/encryption.hpp"
#include "git/git_creds.hpp"
#include "git/gitutils_frame.hpp"
#include "support/dirs.hpp"
#include "support/http_client.hpp"
#include "support/settings.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <re2/re2.h>

namespace kestrion::git {

namespace {

    constexpr std::chrono::seconds kTimeout { 60 };

    // Anything that is not an object reads as empty text, which gitlab_prs relies on when it
    // passes a null author.
    std::string text_or_empty(const Json& obj, const char* key)
    {
        if (!obj.is_object())
            return {};
        auto it = obj.find(key);
        return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
    }

    // An absent or non-text member becomes null instead of an empty string, so a file without a
    // patch stays distinct from one whose patch is empty.
    Json text_or_null(const Json& obj, const char* key)
    {
        auto it = obj.find(key);
        return it != obj.end() && it->is_string() ? *it : Json(nullptr);
    }

    // Missing members, fractions and negative numbers all come out as 0, so the result can be
    // stored as a count or a number without a further check.
    std::uint64_t u64_or_zero(const Json& obj, const char* key)
    {
        if (!obj.is_object())
            return 0;
        auto it = obj.find(key);
        if (it == obj.end() || !it->is_number_integer())
            return 0;
        // Unsigned values are read as such first: one above the signed 64-bit range would not
        // survive the signed read below.
        if (it->is_number_unsigned())
            return it->get<std::uint64_t>();
        auto v = it->get<std::int64_t>();
        return v < 0 ? 0 : static_cast<std::uint64_t>(v);
    }

    // A file's status word as the interface knows it.
    bool known_status(const std::string& s)
    {
        // The comparison is exact and case-sensitive. github_files fails its whole list on a word
        // that is not in this set, so a new status has to be added here before it can pass.
        for (const char* w : { "added", "removed", "modified", "renamed", "copied", "changed", "unchanged" })
            if (s == w)
                return true;
        return false;
    }

    // Returns a Result already holding the error, so the helpers can return it directly from
    // inside their loops.
    Result<Json> decode_failure(std::string_view what)
    {
        return make_error(fmt::format("error decoding response body: {}", what));
    }

    // GitHub REST client: one request per call, token as a personal access token.
    Result<Json> github_get(const std::string& token, const std::string& path)
    {
        http::Request req;
        req.url = Settings::get().text("githubApiBaseUrl") + path;
        req.headers = { { "Authorization", "Bearer " + token }, { "Accept", "application/vnd.github+json" },
            { "User-Agent", fmt::format("{}/{}", kProductName, kAppVersion) } };
        req.timeout = kTimeout;
        auto resp = TRY(http::perform(req));
        // Parsed before the status is looked at, because GitHub explains a refusal in the
        // `message` member of the error body.
        Json body = parse_json(resp.body);
        if (!http::is_success(resp.status)) {
            std::string message = body.is_object() ? text_or_empty(body, "message") : std::string();
            if (message.empty())
                return make_error(fmt::format("GitHub: {}", http::status_display(resp.status)));
            return make_error(fmt::format("GitHub: {} ({})", message, http::status_display(resp.status)));
        }
        // Tested only after the status, so an error page that is not JSON is reported by its HTTP
        // status and not as a decoding problem.
        if (body.is_discarded())
            return decode_failure("the answer is not JSON");
        return body;
    }

    // The token travels in GitLab's own PRIVATE-TOKEN header. The body is handed back in whatever
    // shape it parsed to; gitlab_prs and gitlab_files test for the shape they need.
    Result<Json> gitlab_get(const std::string& token, const std::string& path)
    {
        http::Request req;
        req.url = Settings::get().text("gitlabApiBaseUrl") + path;
        req.headers = { { "PRIVATE-TOKEN", token }, { "User-Agent", fmt::format("{}/{}", kProductName, kAppVersion) } };
        req.timeout = kTimeout;
        auto resp = TRY(http::perform(req));
        Json body = parse_json(resp.body);
        if (body.is_discarded())
            return decode_failure("the answer is not JSON");
        return body;
    }

    // Checks every member it copies before building the record, so a caller gets either complete
    // records or an error, never a shortened list. An empty answer gives an empty list.
    Result<Json> github_prs(const VersionControlProvider& p)
    {
        auto body = github_get(p.token,
            fmt::format("/repos/{}/{}/pulls", http::encode_path_segment(p.owner), http::encode_path_segment(p.repo)));
        if (!body)
            return body;
        if (!body->is_array())
            return decode_failure("expected a list of pull requests");
        Json list = Json::array();
        for (const auto& pr : *body) {
            // `pr` is const, and indexing a const object with an absent key is undefined, so
            // contains has to come before the square brackets here and below.
            if (!pr.is_object() || !pr.contains("number") || !pr["number"].is_number_unsigned())
                return decode_failure("pull request without a number");
            for (const char* key : { "title", "html_url" })
                if (!pr.contains(key) || !pr[key].is_string())
                    return decode_failure(fmt::format("pull request without {}", key));
            // The conditional yields a temporary, not a reference into `pr`; binding it to a const
            // reference keeps it alive until the end of this round of the loop.
            const Json& user = pr.contains("user") ? pr["user"] : Json();
            if (!user.is_object() || !user.contains("login") || !user["login"].is_string())
                return decode_failure("pull request without author");
            // Reads the branch name out of the nested `base` or `head` object; nullopt at any
            // missing level makes the list fail below.
            auto ref_of = [&](const char* side) -> std::optional<std::string> {
                if (!pr.contains(side) || !pr[side].is_object() || !pr[side].contains("ref")
                    || !pr[side]["ref"].is_string())
                    return std::nullopt;
                return pr[side]["ref"].get<std::string>();
            };
            auto base = ref_of("base");
            auto head = ref_of("head");
            if (!base || !head)
                return decode_failure("pull request without base or head");
            // Two kinds of absence are kept apart: a missing or null time is shown as "Unknown",
            // while a value that is not text or does not parse gives nullopt and fails the list.
            auto time_of = [&](const char* key) -> std::optional<std::string> {
                if (!pr.contains(key) || pr[key].is_null())
                    return std::string("Unknown");
                if (!pr[key].is_string())
                    return std::nullopt;
                return format_github_time(pr[key].get<std::string>());
            };
            auto created = time_of("created_at");
            auto updated = time_of("updated_at");
            if (!created || !updated)
                return decode_failure("pull request time is not a date and time");
            Json rec = Json::object();
            rec["number"] = pr["number"].get<std::uint64_t>();
            rec["title"] = pr["title"];
            // The request names no state, and GitHub then lists open pull requests, so the word is
            // fixed here instead of being read.
            rec["state"] = "open";
            rec["createdAt"] = *created;
            rec["updatedAt"] = *updated;
            rec["htmlUrl"] = pr["html_url"];
            rec["user"] = user["login"];
            rec["base"] = *base;
            rec["head"] = *head;
            list.push_back(std::move(rec));
        }
        return list;
    }

    // Works like github_prs, with `n` being the number from one of its records. The path segments
    // are percent-encoded, so an odd owner or repository name cannot change the route.
    Result<Json> github_files(const VersionControlProvider& p, std::uint64_t n)
    {
        auto body = github_get(p.token,
            fmt::format("/repos/{}/{}/pulls/{}/files", http::encode_path_segment(p.owner),
                http::encode_path_segment(p.repo), n));
        if (!body)
            return body;
        if (!body->is_array())
            return decode_failure("expected a list of changed files");
        Json list = Json::array();
        for (const auto& f : *body) {
            if (!f.is_object())
                return decode_failure("changed file is not an object");
            // The two URLs are tested ahead of the other members, so an item lacking several
            // things is reported with these specific messages.
            auto blob = f.find("blob_url");
            if (blob == f.end() || !blob->is_string())
                return make_error("Blob URL not found");
            auto raw = f.find("raw_url");
            if (raw == f.end() || !raw->is_string())
                return make_error("Raw URL not found");
            for (const char* key : { "sha", "filename", "status", "contents_url" })
                if (!f.contains(key) || !f[key].is_string())
                    return decode_failure(fmt::format("changed file without {}", key));
            for (const char* key : { "additions", "deletions", "changes" })
                if (!f.contains(key) || !f[key].is_number_unsigned())
                    return decode_failure(fmt::format("changed file without {}", key));
            std::string status = f["status"].get<std::string>();
            if (!known_status(status))
                return decode_failure(fmt::format("unknown file status {}", status));
            Json rec = Json::object();
            rec["sha"] = f["sha"];
            rec["filename"] = f["filename"];
            rec["status"] = status;
            for (const char* key : { "additions", "deletions", "changes" })
                rec[key] = static_cast<std::uint32_t>(f[key].get<std::uint64_t>());
            rec["blobUrl"] = *blob;
            rec["rawUrl"] = *raw;
            rec["contentsUrl"] = f["contents_url"];
            // GitHub leaves `patch` out for binary and very large files, and sends
            // `previous_filename` only for renames, so absence is passed on as null and not
            // treated as an error.
            rec["patch"] = text_or_null(f, "patch");
            rec["previousFilename"] = text_or_null(f, "previous_filename");
            list.push_back(std::move(rec));
        }
        return list;
    }

    // Only the outer array is required. A missing or mistyped member becomes 0 or empty text, so
    // one incomplete merge request does not hide the others.
    Result<Json> gitlab_prs(const std::string& token, const std::string& project_id)
    {
        auto body
            = gitlab_get(token, fmt::format("/projects/{}/merge_requests", http::encode_path_segment(project_id)));
        if (!body)
            return body;
        if (!body->is_array())
            return decode_failure("expected a list of merge requests");
        Json list = Json::array();
        for (const auto& mr : *body) {
            Json author = mr.is_object() && mr.contains("author") ? mr["author"] : Json();
            Json rec = Json::object();
            // `iid` counts within the project, and it is the number the changes route in
            // gitlab_files expects, so it must not be swapped for the global `id`.
            rec["number"] = u64_or_zero(mr, "iid");
            rec["title"] = text_or_empty(mr, "title");
            rec["state"] = text_or_empty(mr, "state");
            rec["createdAt"] = text_or_empty(mr, "created_at");
            rec["updatedAt"] = text_or_empty(mr, "updated_at");
            rec["htmlUrl"] = text_or_empty(mr, "web_url");
            rec["user"] = text_or_empty(author, "username");
            rec["base"] = text_or_empty(mr, "target_branch");
            rec["head"] = text_or_empty(mr, "source_branch");
            list.push_back(std::move(rec));
        }
        return list;
    }

    // A missing or non-boolean member equals neither true nor false, so this returns false for it
    // whichever value is asked for.
    bool bool_is(const Json& obj, const char* key, bool value)
    {
        auto it = obj.find(key);
        return it != obj.end() && it->is_boolean() && it->get<bool>() == value;
    }

    Result<Json> gitlab_files(const std::string& token, const std::string& project_id, std::uint64_t n)
    {
        auto body = gitlab_get(
            token, fmt::format("/projects/{}/merge_requests/{}/changes", http::encode_path_segment(project_id), n));
        if (!body)
            return body;
        if (!body->is_object() || !body->contains("changes") || !(*body)["changes"].is_array())
            return make_error("Invalid response format");
        Json list = Json::array();
        for (const auto& c : (*body)["changes"]) {
            // An item that is not an object is replaced by an empty one, which lets the lookups
            // below run and yields a record of defaults.
            Json change = c.is_object() ? c : Json::object();
            std::string status = "modified";
            auto nf = change.find("new_file");
            // The first flag that is set wins, in the order new, deleted, renamed: an item marked
            // both deleted and renamed is "removed". With none set the status stays "modified".
            if (nf != change.end() && nf->is_boolean()) {
                if (nf->get<bool>())
                    status = "added";
                else if (bool_is(change, "deleted_file", true))
                    status = "removed";
                else if (bool_is(change, "renamed_file", true))
                    status = "renamed";
            }
            auto additions = static_cast<std::uint32_t>(u64_or_zero(change, "additions"));
            auto deletions = static_cast<std::uint32_t>(u64_or_zero(change, "deletions"));
            Json rec = Json::object();
            rec["sha"] = text_or_empty(change, "diff");
            rec["filename"] = text_or_empty(change, "new_path");
            rec["status"] = status;
            rec["additions"] = additions;
            rec["deletions"] = deletions;
            rec["changes"] = static_cast<std::uint32_t>(additions + deletions);
            // GitLab's answer is not read for these; they stay as empty strings so that the
            // records have the same members as those of github_files.
            rec["blobUrl"] = "";
            rec["rawUrl"] = "";
            rec["contentsUrl"] = "";
            rec["patch"] = text_or_null(change, "diff");
            rec["previousFilename"] = text_or_null(change, "old_path");
            list.push_back(std::move(rec));
        }
        return list;
    }

    // Days since 1970-01-01 of a proleptic Gregorian date.
    std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
    {
        // Years are counted from March, so January and February belong to the year before. That
        // puts the leap day at the end of the year, where it shifts no later month.
        y -= m <= 2;
        // Rounds down for negative years as well: January of year 0 is counted as year -1 and
        // gives era -1 with `yoe` 399, keeping `yoe` within 0 to 399.
        const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        // March 1 is day 0. For m = 3 the added -3 wraps in unsigned arithmetic and still lands on
        // 0.
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // An era of 400 years has 146097 days. For 1970-01-01 the era is 4, `yoe` 369 and `doe`
        // 135080, so 584388 + 135080 - 719468 = 0.
        return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
    }

} // namespace

// Goes through a count of seconds and back to a date, so an offset can carry across midnight, a
// month or a year: "2024-03-01T01:30:00+02:00" becomes "2024-02-29 23:30:00 UTC".
std::optional<std::string> format_github_time(const std::string& text)
{
    static const RE2 re(
        R"((\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:([Zz])|([+-])(\d{2}):(\d{2})))");
    // Groups that take no part in the match stay empty.
    std::array<std::string, 11> m;
    // RE2 writes the groups through these pointers, so `m` and `args` must stay in place until the
    // match is done. The size 11 has to equal the number of groups in the pattern.
    std::array<RE2::Arg, 11> args;
    std::array<const RE2::Arg*, 11> arg_ptrs;
    for (std::size_t i = 0; i < m.size(); ++i) {
        args[i] = &m[i];
        arg_ptrs[i] = &args[i];
    }
    if (!RE2::FullMatchN(text, re, arg_ptrs.data(), static_cast<int>(arg_ptrs.size())))
        return std::nullopt;
    // Takes the 1-based group number, so num(4) reads m[3]. The groups it is used on hold digits
    // whenever the match succeeded, so stoll has something to parse.
    auto num = [&](int i) { return std::stoll(m[static_cast<std::size_t>(i - 1)]); };
    std::int64_t year = num(1), month = num(2), day = num(3), hour = num(4), minute = num(5), second = num(6);
    // Second 60 is let through for leap seconds; the arithmetic below carries it, so 23:59:60
    // comes out as 00:00:00 of the next day.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::int64_t nanos = 0;
    if (!m[6].empty()) {
        std::string frac = m[6];
        // Padding on the right turns the fraction into nanoseconds: "5" becomes 500000000. The
        // pattern allows at most nine digits, so the subtraction cannot go below zero.
        frac.append(9 - frac.size(), '0');
        nanos = std::stoll(frac);
    }
    std::int64_t offset = 0;
    if (!m[8].empty())
        offset = (m[8] == "-" ? -1 : 1) * (num(10) * 3600 + num(11) * 60);
    std::int64_t secs = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400
        + hour * 3600 + minute * 60 + second - offset;
    // Division is rounded down so the time of day stays within 0 to 86399: secs = -1 gives days =
    // -1 and tod = 86399, the last second of 1969.
    std::int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    std::int64_t tod = secs - days * 86400;
    // Civil date from days.
    std::int64_t z = days + 719468;
    // The steps of days_from_civil in reverse, with the same 400-year eras and years beginning in
    // March; a change to one side needs the same change in the other.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned mo = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the previous March-based year, so the calendar year
    // is one higher for them.
    y += mo <= 2;
    std::string out = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", y, mo, d, tod / 3600, tod / 60 % 60, tod % 60);
    if (nanos != 0) {
        // Prints the shortest of three, six or nine digits that loses nothing: 500000000 gives
        // ".500" and 1234000 gives ".001234". A zero fraction is left out altogether.
        if (nanos % 1000000 == 0)
            out += fmt::format(".{:03}", nanos / 1000000);
        else if (nanos % 1000 == 0)
            out += fmt::format(".{:06}", nanos / 1000);
        else
            out += fmt::format(".{:09}", nanos);
    }
    return out + " UTC";
}

std::optional<std::pair<std::string, std::string>> owner_and_repo(const std::string& url)
{
    const auto& settings = Settings::get();
    std::string github = RE2::QuoteMeta(settings.text("githubWebHost"));
    std::string gitlab = RE2::QuoteMeta(settings.text("gitlabWebHost"));
    // The repository name may hold dots; only a trailing ".git" is not part of it.
    const std::string tail = "/([^/]+)/([^/]+)";
    const std::string ssh_tail = ":([^/]+)/([^/]+)";
    for (const std::string& pattern : { "https://" + github + tail, "git@" + github + ssh_tail,
             "https://" + gitlab + tail, "git@" + gitlab + ssh_tail }) {
        RE2 re(pattern);
        std::string owner, repo;
        if (re.ok() && RE2::PartialMatch(url, re, &owner, &repo)) {
            // The length test keeps a repository named just ".git" from being cut to an empty
            // name.
            if (repo.size() > 4 && repo.ends_with(".git"))
                repo.resize(repo.size() - 4);
            return std::make_pair(owner, repo);
        }
    }
    return std::nullopt;
}

// Each step depends on the one before it and returns its own error, so the message tells which
// part is missing: the remote, the token, the project ID or the provider.
Result<VersionControlProvider> VersionControlProvider::create(const std::string& repo_path, const std::string& proj_id)
{
    constexpr const char* kNoOwner = "Owner and repository not found";
    std::string url;
    {
        auto repo = open_repository(repo_path);
        if (!repo)
            return make_error(kNoOwner);
        git_remote* raw = nullptr;
        int rc = git_remote_lookup(&raw, repo->get(), "origin");
        Remote remote(raw);
        if (rc < 0 || !git_remote_url(remote.get()))
            return make_error(kNoOwner);
        // Copied into `url` because the text belongs to the remote, which is released at the end
        // of this block.
        url = git_remote_url(remote.get());
    }
    auto names = owner_and_repo(url);
    if (!names)
        return make_error(kNoOwner);
    Json creds = read_cred_object(proj_id);
    auto token = creds.find("api_token");
    if (token == creds.end() || !token->is_string())
        return make_error("API token not found");
    VersionControlProvider p;
    p.token = encryption::decrypt_secret(token->get<std::string>());
    p.owner = names->first;
    p.repo = names->second;
    auto pid = creds.find("project_id");
    if (pid != creds.end() && pid->is_string())
        p.project_id = pid->get<std::string>();
    const auto& settings = Settings::get();
    // GitHub is tested first, as in owner_and_repo. It is addressed by owner and repository, so a
    // stored project ID is dropped; GitLab is addressed by that ID and cannot go on without it.
    if (url.find(settings.text("githubWebHost")) != std::string::npos) {
        p.provider = VC::GitHub;
        p.project_id.reset();
    } else if (url.find(settings.text("gitlabWebHost")) != std::string::npos) {
        p.provider = VC::GitLab;
        if (!p.project_id)
            return make_error("Project ID not found");
    } else {
        return make_error("Unsupported Git provider!");
    }
    return p;
}

Result<Json> VersionControlProvider::get_prs() const
{
    switch (provider) {
    case VC::GitHub:
        return github_prs(*this);
    case VC::GitLab:
        // create guarantees the ID for GitLab, but the struct's fields are public and can be
        // filled without it, so the optional is tested before it is dereferenced.
        if (!project_id)
            return make_error("Project ID not found");
        return gitlab_prs(token, *project_id);
    case VC::Unknown:
        break;
    }
    return make_error("Unsupported Git provider!");
}

Result<Json> VersionControlProvider::get_diff_files(std::uint64_t pull_number) const
{
    switch (provider) {
    case VC::GitHub:
        return github_files(*this, pull_number);
    case VC::GitLab:
        if (!project_id)
            return make_error("Project ID not found");
        return gitlab_files(token, *project_id, pull_number);
    case VC::Unknown:
        break;
    }
    return make_error("Unsupported Git provider!");
}

// Builds the provider anew for each call, so there is no provider state here to refresh after
// origin or the credentials change.
Result<Json> get_prs(const std::string& proj_id, const std::string& repo_path)
{
    auto p = TRY(VersionControlProvider::create(repo_path, proj_id));
    return p.get_prs();
}

// `pull_number` is the `number` of a record from get_prs, which for GitLab means the project's own
// `iid`.
Result<Json> get_pr_files(const std::string& proj_id, const std::string& repo_path, std::uint64_t pull_number)
{
    auto p = TRY(VersionControlProvider::create(repo_path, proj_id));
    return p.get_diff_files(pull_number);
}

} // namespace kestrion::git
