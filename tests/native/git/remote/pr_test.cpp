/*
 * Runs the pull-request functions against one shared fake that plays both GitHub and GitLab. The
 * fixture points the web hosts and API base URLs at test values, reloads the settings and makes a
 * repository without an origin. A test then adds an origin, stores credentials, scripts the reply
 * for a route, and compares the returned JSON or error text with what it expects. Because the fake
 * outlives each test, it is reset during set-up, and the checks on its request log count from that
 * point.
 */
#include "remote_fixture.hpp"

#include "common/fake_server.hpp"

#include "git/version_control.hpp"

namespace kestrion::test {
namespace {

    // The GitHub and GitLab API fake, started once; scripted per test.
    FakeServer& pr_api() { return shared_fake("pr_api.py"); }

    class GitPrs : public RemoteTest {
    protected:
        void SetUp() override
        {
            RemoteTest::SetUp();
            pr_api().reset();
            // The GitHub base has no path, so its routes start at "/repos"; the GitLab base ends
            // in "/api/v4", which therefore has to be part of every GitLab route scripted below.
            Json settings = { { "githubWebHost", "github.example.test" }, { "gitlabWebHost", "gitlab.example.test" },
                { "githubApiBaseUrl", pr_api().url() }, { "gitlabApiBaseUrl", pr_api().url("/api/v4") } };
            write_file(GitTest::root() / "settings.json", dump_json(settings));
            // Must follow the write: the origins used here are recognised by the two host names in
            // that file.
            Settings::reload();
            m_repo = init_repo("repo");
        }
        void origin(const std::string& url) { git(m_repo, { "remote", "add", "origin", url }); }
        void answer(const std::string& route, int status, const Json& body)
        {
            // The body is dumped to text first, so the script carries the exact response string.
            // Tests call this repeatedly for one route and rely on the newest answer replacing the
            // earlier one.
            pr_api().script({ { route, { { "status", status }, { "body", dump_json(body) } } } });
        }
        Json log() { return pr_api().log(); }
        fs::path m_repo;
    };

    TEST_F(GitPrs, OwnerAndRepositoryFromTheOriginUrl)
    {
        Settings::reload();
        struct Case {
            const char* url;
            std::optional<std::pair<std::string, std::string>> expected;
        };
        // One trailing ".git" is dropped and other dots stay, so "my.repo.git" and "my.repo" both
        // give "my.repo". Both the https form and the "git@host:" form are covered for each
        // provider. In "githubXexample.test" an X stands where the configured host has a dot, so
        // the host must be compared literally and not as a pattern.
        std::vector<Case> cases = {
            { "https://github.example.test/octo/hello.git", std::pair<std::string, std::string> { "octo", "hello" } },
            { "https://github.example.test/octo/my.repo.git",
                std::pair<std::string, std::string> { "octo", "my.repo" } },
            { "git@github.example.test:octo/my.repo", std::pair<std::string, std::string> { "octo", "my.repo" } },
            { "https://gitlab.example.test/group/proj.git", std::pair<std::string, std::string> { "group", "proj" } },
            { "git@gitlab.example.test:group/proj.git", std::pair<std::string, std::string> { "group", "proj" } },
            { "https://githubXexample.test/octo/hello.git", std::nullopt },
            { "https://example.org/octo/hello.git", std::nullopt },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.url);
            EXPECT_EQ(git::owner_and_repo(c.url), c.expected);
        }
    }

    TEST_F(GitPrs, ProviderErrors)
    {
        // A repository with no origin gives the same error as an origin on a host that is neither
        // provider, which is the next case.
        EXPECT_EQ(git::get_prs("p1", m_repo.string()).error(), "Owner and repository not found");
        origin("https://example.org/octo/hello.git");
        store("p1", { .api_token = "tok" });
        EXPECT_EQ(git::get_prs("p1", m_repo.string()).error(), "Owner and repository not found");
        git(m_repo, { "remote", "set-url", "origin", "https://gitlab.example.test/group/proj.git" });
        // The token is stored but no project ID is, and GitLab needs both.
        EXPECT_EQ(git::get_prs("p1", m_repo.string()).error(), "Project ID not found");
        git::reset_creds("p1");
        EXPECT_EQ(git::get_pr_files("p1", m_repo.string(), 1).error(), "API token not found");
        // All of these failures are found locally, so the fake must have seen no request.
        EXPECT_EQ(log(), Json::array());
    }

    TEST_F(GitPrs, GitHubListAndFiles)
    {
        origin("git@github.example.test:octo/my.repo.git");
        // The spaces around the token must be gone in the header checked below. The project ID
        // plays no part for GitHub: the request path is built from the origin's owner and
        // repository.
        store("p1", { .api_token = " ghp_token ", .project_id = "99" });
        answer("GET /repos/octo/my.repo/pulls", 200,
            Json::array({ { { "number", 7 }, { "title", "Fix" }, { "state", "closed" }, { "html_url", "https://h/7" },
                              { "user", { { "login", "ann" } } }, { "base", { { "ref", "main" } } },
                              { "head", { { "ref", "fix" } } }, { "created_at", "2024-02-29T23:30:00+01:00" },
                              { "updated_at", "2024-03-01T00:00:00.250Z" } },
                { { "number", 8 }, { "title", "New" }, { "html_url", "https://h/8" }, { "user", { { "login", "bo" } } },
                    { "base", { { "ref", "main" } } }, { "head", { { "ref", "new" } } } } }));
        auto prs = git::get_prs("p1", m_repo.string());
        ASSERT_TRUE(prs) << prs.error();
        // Both entries come back as "open", although the first was sent as "closed" and the second
        // without a state. Times are converted to UTC, so 23:30 at +01:00 becomes 22:30, a
        // fraction such as .250 is kept, and a missing time reads "Unknown".
        EXPECT_EQ(*prs, parse_json(R"([
        {"number":7,"title":"Fix","state":"open","createdAt":"2024-02-29 22:30:00 UTC",
         "updatedAt":"2024-03-01 00:00:00.250 UTC","htmlUrl":"https://h/7","user":"ann","base":"main","head":"fix"},
        {"number":8,"title":"New","state":"open","createdAt":"Unknown","updatedAt":"Unknown",
         "htmlUrl":"https://h/8","user":"bo","base":"main","head":"new"}])"));
        Json req = log()[0];
        EXPECT_EQ(req["path"], "/repos/octo/my.repo/pulls");
        EXPECT_EQ(req["headers"]["authorization"], "Bearer ghp_token");

        // 4294967297 is 2^32 + 1. The expected count is 1, so only the low 32 bits survive.
        Json file = { { "sha", "abc" }, { "filename", "a.txt" }, { "status", "renamed" },
            { "additions", 4294967297ULL }, { "deletions", 1 }, { "changes", 2 }, { "blob_url", "b" },
            { "raw_url", "r" }, { "contents_url", "c" }, { "patch", "@@" }, { "previous_filename", "old.txt" } };
        answer("GET /repos/octo/my.repo/pulls/7/files", 200, Json::array({ file }));
        auto files = git::get_pr_files("p1", m_repo.string(), 7);
        ASSERT_TRUE(files) << files.error();
        EXPECT_EQ(*files, parse_json(R"([{"sha":"abc","filename":"a.txt","status":"renamed","additions":1,
        "deletions":1,"changes":2,"blobUrl":"b","rawUrl":"r","contentsUrl":"c","patch":"@@",
        "previousFilename":"old.txt"}])"));

        // Fields are removed one after the other to show the order of the checks: with both URLs
        // missing, the blob URL is the one reported.
        file.erase("raw_url");
        answer("GET /repos/octo/my.repo/pulls/7/files", 200, Json::array({ file }));
        EXPECT_EQ(git::get_pr_files("p1", m_repo.string(), 7).error(), "Raw URL not found");
        file.erase("blob_url");
        answer("GET /repos/octo/my.repo/pulls/7/files", 200, Json::array({ file }));
        EXPECT_EQ(git::get_pr_files("p1", m_repo.string(), 7).error(), "Blob URL not found");

        // For GitHub the error joins the message from the body with the status code and its reason
        // phrase.
        answer("GET /repos/octo/my.repo/pulls", 401, { { "message", "Bad credentials" } });
        EXPECT_EQ(git::get_prs("p1", m_repo.string()).error(), "GitHub: Bad credentials (401 Unauthorized)");
    }

    TEST_F(GitPrs, GitLabListAndFiles)
    {
        origin("https://gitlab.example.test/group/proj.git");
        store("p1", { .api_token = "glpat", .project_id = "group/proj" });
        // The slash in the project ID is sent as %2F, so that "group/proj" stays a single path
        // segment.
        answer("GET /api/v4/projects/group%2Fproj/merge_requests", 200,
            Json::array({ { { "iid", 3 }, { "title", "MR" }, { "state", "merged" },
                              { "created_at", "2024-01-01T10:00:00.000Z" }, { "web_url", "https://w/3" },
                              { "author", { { "username", "cy" } } }, { "target_branch", "main" },
                              { "source_branch", "feat" } },
                "not an object" }));
        auto prs = git::get_prs("p1", m_repo.string());
        ASSERT_TRUE(prs) << prs.error();
        // GitLab states and times pass through unchanged, and a missing time is an empty string,
        // not "Unknown". The list item that is no object is kept as an entry with number 0 and
        // empty fields.
        EXPECT_EQ(*prs, parse_json(R"([
        {"number":3,"title":"MR","state":"merged","createdAt":"2024-01-01T10:00:00.000Z","updatedAt":"",
         "htmlUrl":"https://w/3","user":"cy","base":"main","head":"feat"},
        {"number":0,"title":"","state":"","createdAt":"","updatedAt":"","htmlUrl":"","user":"","base":"","head":""}])"));
        // GitLab receives the token bare in its own header, without the "Bearer" prefix used for
        // GitHub.
        EXPECT_EQ(log()[0]["headers"]["private-token"], "glpat");

        // The status is derived from the three flags, and an absent flag is not the same as false:
        // the second entry is marked deleted but lacks new_file and is expected as "modified",
        // while the fourth has new_file set to false and gives "removed".
        Json changes = { { "changes",
            Json::array({
                { { "new_path", "n" }, { "old_path", "o" }, { "diff", "@@" }, { "new_file", false },
                    { "deleted_file", false }, { "renamed_file", true }, { "additions", 3 }, { "deletions", 2 } },
                { { "new_path", "d" }, { "deleted_file", true } },
                { { "new_file", true } },
                { { "new_file", false }, { "deleted_file", true } },
            }) } };
        answer("GET /api/v4/projects/group%2Fproj/merge_requests/3/changes", 200, changes);
        auto files = git::get_pr_files("p1", m_repo.string(), 3);
        ASSERT_TRUE(files) << files.error();
        std::vector<std::string> statuses;
        for (auto& f : *files)
            statuses.push_back(f["status"]);
        EXPECT_EQ(statuses, (std::vector<std::string> { "renamed", "modified", "added", "removed" }));
        // GitLab sends no hash or total here: the diff text fills both sha and patch, and changes
        // is 3 + 2 = 5.
        EXPECT_EQ((*files)[0], parse_json(R"({"sha":"@@","filename":"n","status":"renamed","additions":3,"deletions":2,
        "changes":5,"blobUrl":"","rawUrl":"","contentsUrl":"","patch":"@@","previousFilename":"o"})"));
        // Without counts the total is 0, and a missing diff gives a null patch, not an empty
        // string.
        EXPECT_EQ((*files)[1]["changes"], 0);
        EXPECT_EQ((*files)[1]["patch"], nullptr);

        answer("GET /api/v4/projects/group%2Fproj/merge_requests", 401, { { "message", "401 Unauthorized" } });
        answer(
            "GET /api/v4/projects/group%2Fproj/merge_requests/0/changes", 401, { { "message", "401 Unauthorized" } });
        // Unlike GitHub, the 401 itself is not reported. The body is an object where a list is
        // expected, and for the files it has no "changes", so each call fails on the shape of the
        // reply.
        EXPECT_EQ(git::get_prs("p1", m_repo.string()).error(),
            "error decoding response body: expected a list of merge requests");
        EXPECT_EQ(git::get_pr_files("p1", m_repo.string(), 0).error(), "Invalid response format");
        answer("GET /api/v4/projects/group%2Fproj/merge_requests", 200, Json::array());
        // An empty list is a success. A failure would turn into null here and not compare equal to
        // the empty array.
        EXPECT_EQ(git::get_prs("p1", m_repo.string()).value_or(Json()), Json::array());
    }

} // namespace
} // namespace kestrion::test
