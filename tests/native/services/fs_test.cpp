/*
 * Drives the host's file and path services with real files in an isolated home and checks replies,
 * error texts, error kinds and what is left on disk. Requests go through HostSession, while the
 * test prepares and inspects the files directly, so a wrong reply and a wrong effect are both
 * noticed. Single calls report failure in the reply itself; the list calls succeed as a whole and
 * put a result or an error in each entry. Two tests cover the credential files in the data and
 * cache folders, which the services must refuse under whatever path they are reached here. The
 * last two cover joining and naming paths.
 */
#include "services/fixture.hpp"

#include "support/crypto.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrion;
using namespace kestrion::test;

namespace {

// A successful reply gives an empty string, so searching it for an expected message fails the
// test.
std::string error_of(const Json& reply)
{
    return reply["ok"] == false ? reply["error"].get<std::string>() : std::string();
}

} // namespace

TEST(FsService, ReadsWritesAndListsFiles)
{
    ServicesEnv env;
    // The folder does not exist yet; the recursive mkdir below creates it along with "a" and "b".
    auto root = env.home() / "proj";
    HostSession host;
    auto p = [&](const std::string& rel) { return (root / rel).string(); };

    EXPECT_EQ(host.call("shell|fs.mkdir", Json { { "path", p("a/b") }, { "recursive", true } })["ok"], true);
    EXPECT_EQ(
        host.call("shell|fs.writeTextFile", Json { { "path", p("a/b/t.txt") }, { "contents", "héllo" } })["ok"], true);
    // With `append` the text is added at the end; a plain write would leave "!" alone in the file.
    EXPECT_EQ(host.call("shell|fs.writeTextFile",
                  Json { { "path", p("a/b/t.txt") }, { "contents", "!" }, { "append", true } })["ok"],
        true);
    EXPECT_EQ(host.call("shell|fs.readTextFile", Json { { "path", p("a/b/t.txt") } })["value"], "héllo!");
    EXPECT_EQ(host.call("shell|fs.exists", Json { { "path", p("a/b/t.txt") } })["value"], true);
    EXPECT_EQ(host.call("shell|fs.exists", Json { { "path", p("nope") } })["value"], false);

    // The length is given because the data starts with a zero byte, where a string built from the
    // bare literal would end. The seven bytes are three binary ones and "text".
    std::string bytes("\x00\xff\x10text", 7);
    auto b64 = crypto::base64_encode(std::string_view(bytes));
    EXPECT_EQ(host.call("shell|fs.writeFile", Json { { "path", p("bin.dat") }, { "data", b64 } })["ok"], true);
    EXPECT_EQ(read_file(root / "bin.dat"), bytes);
    EXPECT_EQ(host.call("shell|fs.readFile", Json { { "path", p("bin.dat") } })["value"], b64);
    // 0xFF cannot occur in UTF-8, so the text service refuses a file that the binary service reads
    // without loss.
    auto not_text = host.call("shell|fs.readTextFile", Json { { "path", p("bin.dat") } });
    EXPECT_NE(error_of(not_text).find("valid UTF-8"), std::string::npos) << not_text;
    // Many files in one call: each answered on its own, in order.
    auto many = host.call("shell|fs.readTextFiles",
        Json { { "paths", Json::array({ p("a/b/t.txt"), p("missing.txt"), p("bin.dat"), 7 }) } })["value"];
    // The third path is not text and the fourth entry is no path at all, yet neither fails the
    // call or shifts the other answers.
    ASSERT_EQ(many.size(), 4u) << many;
    EXPECT_EQ(many[0], (Json { { "ok", true }, { "value", "héllo!" } }));
    EXPECT_NE(many[1]["error"].get<std::string>().find("(os error 2)"), std::string::npos) << many[1];
    EXPECT_NE(many[2]["error"].get<std::string>().find("valid UTF-8"), std::string::npos) << many[2];
    EXPECT_EQ(many[3]["ok"], false);
    // Entry two lacks `contents` and entry three names a missing folder. The good entries around
    // them must still be written, which the concatenated "onetwo" below confirms.
    auto written = host.call("shell|fs.writeTextFiles",
        Json { { "files",
            Json::array({ Json { { "path", p("w1.txt") }, { "contents", "one" } }, Json { { "path", p("no/w.txt") } },
                Json { { "path", p("no/dir/w.txt") }, { "contents", "" } },
                Json { { "path", p("w2.txt") }, { "contents", "two" } } }) } })["value"];
    ASSERT_EQ(written.size(), 4u) << written;
    EXPECT_EQ(written[0], (Json { { "ok", true } }));
    EXPECT_NE(written[1]["error"].get<std::string>().find("`contents`"), std::string::npos) << written[1];
    EXPECT_NE(written[2]["error"].get<std::string>().find("(os error 2)"), std::string::npos) << written[2];
    EXPECT_EQ(read_file(root / "w1.txt") + read_file(root / "w2.txt"), "onetwo");
    // When the list itself is malformed there are no entries to answer, so the whole call fails.
    EXPECT_NE(
        error_of(host.call("shell|fs.readTextFiles", Json { { "paths", "x" } })).find("`paths`"), std::string::npos);

    EXPECT_EQ(host.call("shell|fs.copyFile", Json { { "from", p("a/b/t.txt") }, { "to", p("copy.txt") } })["ok"], true);
    EXPECT_EQ(host.call("shell|fs.rename", Json { { "from", p("copy.txt") }, { "to", p("a/moved.txt") } })["ok"], true);
    auto listing = host.call("shell|fs.readDir", Json { { "path", p("a") }, { "recursive", true } })["value"];
    std::set<std::string> seen;
    // A std::function, because the lambda has to call itself for nested folders. The added slash
    // makes a folder differ from a file of the same path.
    std::function<void(const Json&)> walk = [&](const Json& list) {
        for (auto& e : list) {
            seen.insert(e["path"].get<std::string>() + (e["isDir"] == true ? "/" : ""));
            if (e.contains("children"))
                walk(e["children"]);
        }
    };
    walk(listing);
    // The listed folder is not part of its own listing, and "copy.txt" is gone because the rename
    // moved it. A set is compared, so the order of the listing is left open.
    EXPECT_EQ(seen, (std::set<std::string> { p("a/b") + "/", p("a/b/t.txt"), p("a/moved.txt") }));

    EXPECT_EQ(host.call("shell|fs.removeFile", Json { { "path", p("a/moved.txt") } })["ok"], true);
    auto not_empty = host.call("shell|fs.removeDir", Json { { "path", p("a") } });
    // 39 is ENOTEMPTY on Linux: without `recursive` a folder that still has content stays.
    EXPECT_NE(error_of(not_empty).find("(os error 39)"), std::string::npos) << not_empty;
    EXPECT_EQ(host.call("shell|fs.removeDir", Json { { "path", p("a") }, { "recursive", true } })["ok"], true);
    EXPECT_FALSE(fs::exists(root / "a"));

    // Errors carry the system message and number.
    struct Case {
        std::string service;
        Json args;
        std::string part;
    } errors[] = {
        { "fs.readTextFile", Json { { "path", p("missing.txt") } }, "No such file or directory (os error 2)" },
        { "fs.writeTextFile", Json { { "path", p("no/dir/x.txt") }, { "contents", "" } }, "(os error 2)" },
        { "fs.removeFile", Json { { "path", p("missing.txt") } }, "(os error 2)" },
        { "fs.removeDir", Json { { "path", p("missing") }, { "recursive", true } }, "(os error 2)" },
        { "fs.mkdir", Json { { "path", p("x/y") } }, "(os error 2)" },
        { "fs.readTextFile", Json { { "path", "relative/path" } }, "path must be absolute" },
        { "fs.readTextFile", Json { { "path", 7 } }, "missing or invalid argument `path`" },
    };
    // Both kinds of failure are covered: those of the system, which carry an errno such as 2
    // (ENOENT), and arguments refused before a file is touched.
    for (auto& c : errors) {
        auto r = host.call("shell|" + c.service, c.args);
        EXPECT_NE(error_of(r).find(c.part), std::string::npos) << c.service << " " << r;
    }
}

// The interface decides on the kind beside the text, never on the text: each single reply and
// each answer of a list names the kind of its failure, and only the failures that have one.
TEST(FsService, ErrorsNameTheirKindBesideTheText)
{
    ServicesEnv env;
    auto root = env.home() / "proj";
    fs::create_directories(root / "dir");
    write_file(root / "file.txt", "x");
    write_file(root / "dir/inside.txt", "x");
    write_file(root / "locked.txt", "x");
    // No permission bits at all, so reading fails for an ordinary user.
    chmod((root / "locked.txt").c_str(), 0);
    // A program file that runs is busy on Linux: writing into it in place is refused.
    fs::copy_file("/bin/sleep", root / "running");
    chmod((root / "running").c_str(), 0755);
    pid_t running = 0;
    // Named strings, because argv needs writable char pointers that stay valid through the spawn.
    std::string program = (root / "running").string(), seconds = "60";
    char* argv[] = { program.data(), seconds.data(), nullptr };
    ASSERT_EQ(posix_spawn(&running, program.c_str(), nullptr, nullptr, argv, environ), 0);
    // Used as a scope guard: a shared_ptr runs its deleter even for a null pointer, so the program
    // is killed on an early return too. waitpid then reaps it, so no zombie remains.
    std::shared_ptr<void> stop(nullptr, [running](void*) {
        ::kill(running, SIGKILL);
        ::waitpid(running, nullptr, 0);
    });
    HostSession host;
    auto p = [&](const std::string& rel) { return (root / rel).string(); };

    struct Case {
        std::string service;
        Json args;
        std::string kind; // empty: the reply has none
    };
    // A path through a file ("file.txt/x") is told apart from a missing one. The busy case uses
    // `append` because that writes into the existing file. The rows with an empty kind, such as a
    // folder that is not empty or a refused credential path, must fail without naming one.
    std::vector<Case> cases = {
        { "fs.readTextFile", Json { { "path", p("missing.txt") } }, "not_found" },
        { "fs.readFile", Json { { "path", p("missing.txt") } }, "not_found" },
        { "fs.writeTextFile", Json { { "path", p("no/dir/x.txt") }, { "contents", "" } }, "not_found" },
        { "fs.removeFile", Json { { "path", p("missing.txt") } }, "not_found" },
        { "fs.rename", Json { { "from", p("missing.txt") }, { "to", p("x.txt") } }, "not_found" },
        { "fs.readTextFile", Json { { "path", p("file.txt/x") } }, "not_a_directory" },
        { "fs.removeDir", Json { { "path", p("file.txt") } }, "not_a_directory" },
        { "fs.mkdir", Json { { "path", p("dir") } }, "exists" },
        { "fs.writeTextFile", Json { { "path", p("running") }, { "contents", "x" }, { "append", true } }, "busy" },
        { "fs.removeDir", Json { { "path", p("dir") } }, "" },
        { "fs.readTextFile", Json { { "path", p("dir") } }, "" },
        { "fs.readTextFile", Json { { "path", "relative/path" } }, "" },
        { "fs.readTextFile", Json { { "path", (env.cache() / ".qzp-settings.dat").string() } }, "" },
    };
    // Mode bits do not stop root.
    if (geteuid() != 0)
        cases.push_back({ "fs.readTextFile", Json { { "path", p("locked.txt") } }, "permission" });
    for (auto& c : cases) {
        auto r = host.call("shell|" + c.service, c.args);
        EXPECT_EQ(r["ok"], false) << c.service << " " << c.args << " " << r;
        // value() gives "" both for a missing kind and for an empty one, so the next check settles
        // whether the member is there.
        EXPECT_EQ(r.value("kind", ""), c.kind) << c.service << " " << c.args << " " << r;
        EXPECT_EQ(r.contains("kind"), !c.kind.empty()) << r;
    }

    // The same failures inside a list: kinds sit in the entries. The folder fails without a kind,
    // and so does the number, which is not a path.
    auto read = host.call("shell|fs.readTextFiles",
        Json { { "paths", Json::array({ p("file.txt"), p("missing.txt"), p("file.txt/x"), p("dir"), 7 }) } })["value"];
    ASSERT_EQ(read.size(), 5u) << read;
    EXPECT_FALSE(read[0].contains("kind")) << read[0];
    EXPECT_EQ(read[1]["kind"], "not_found") << read[1];
    EXPECT_EQ(read[2]["kind"], "not_a_directory") << read[2];
    EXPECT_EQ(read[3]["ok"], false);
    EXPECT_FALSE(read[3].contains("kind")) << read[3];
    EXPECT_FALSE(read[4].contains("kind")) << read[4];
    auto written = host.call("shell|fs.writeTextFiles",
        Json { { "files",
            Json::array({ Json { { "path", p("w.txt") }, { "contents", "one" } },
                Json { { "path", p("no/dir/w.txt") }, { "contents", "" } },
                Json { { "path", p("file.txt/w.txt") }, { "contents", "" } },
                Json { { "path", p("x.txt") } } }) } })["value"];
    ASSERT_EQ(written.size(), 4u) << written;
    EXPECT_EQ(written[0], (Json { { "ok", true } }));
    EXPECT_EQ(written[1]["kind"], "not_found") << written[1];
    EXPECT_EQ(written[2]["kind"], "not_a_directory") << written[2];
    // An entry without `contents` is a malformed request, not a file error, so it has no kind.
    EXPECT_FALSE(written[3].contains("kind")) << written[3];
}

// A write that cannot finish (here: past the file-size limit, as a full disk would stop it)
// leaves the file as it was; one that ends shorter leaves no old bytes behind.
TEST(FsService, AWriteThatCannotFinishLeavesTheFileAsItWas)
{
    ServicesEnv env;
    auto root = env.home() / "proj";
    fs::create_directories(root);
    auto file = root / "t.json";
    // Smaller than the limit of 4096 set below, while the new text of 8000 is larger, so the old
    // file is valid under the limit and the write has to break off.
    const std::string old(3000, 'o');
    write_file(file, old);
    // The host inherits the limit and the ignored signal (a write past the limit then fails
    // instead of ending the process); the test keeps its own.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // An ignored signal stays ignored in a started program, while a handler would be reset. The
    // previous setting is kept to be restored below.
    auto handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers just the soft limit; with the hard limit untouched, the test may raise it again
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The host has to start between lowering and restoring, as a process takes its limits at
    // creation and keeps them when the parent's change.
    auto host = std::make_unique<HostSession>();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, handler);

    auto p = file.string();
    for (auto service : { "fs.writeTextFile", "fs.writeFile" }) {
        auto big = std::string(8000, 'n');
        Json args { { "path", p } };
        // The two services name their content differently: `data` is base64, `contents` is plain
        // text.
        if (std::string(service) == "fs.writeFile")
            args["data"] = crypto::base64_encode(std::string_view(big));
        else
            args["contents"] = big;
        auto r = host->call(std::string("shell|") + service, args);
        // 27 is EFBIG, the error of a write beyond the file-size limit.
        EXPECT_NE(error_of(r).find("(os error 27)"), std::string::npos) << service << " " << r;
        EXPECT_EQ(read_file(file), old) << service;
        // Nor anything beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1) << service;
    }
    // The same host goes on working after the failures. The five new bytes replace 3000 old ones,
    // so a write without truncation would leave 2995 of them behind.
    EXPECT_EQ(host->call("shell|fs.writeTextFile", Json { { "path", p }, { "contents", "short" } })["ok"], true);
    EXPECT_EQ(read_file(file), "short");
    // Empty contents are a valid write that empties the file, not a missing argument.
    EXPECT_EQ(host->call("shell|fs.writeTextFile", Json { { "path", p }, { "contents", "" } })["ok"], true);
    EXPECT_EQ(read_file(file), "");
}

TEST(FsService, CredentialFilesAreNeverReachable)
{
    ServicesEnv env;
    auto token = env.cache() / ".qzp-settings.dat";
    auto git_project = env.data() / "p1__gitconfig.json";
    auto git_shared = env.data() / "gitconfig.json";
    for (auto& f : { token, git_project, git_shared })
        write_file(f, "secret");
    auto proj = env.home() / "proj";
    fs::create_directories(proj);
    fs::create_symlink(token, proj / "link");
    // A hard link has no target to resolve, and its own path says nothing about the credential
    // file; the identity of the file is what must give it away.
    fs::create_hard_link(git_project, proj / "hard");
    // An ordinary file in the same folder, used as the other end of copies and moves and as proof
    // that neighbours remain readable.
    write_file(env.data() / "user.preference", "{}");
    HostSession host;

    // The same files by plain path, by link and by other spellings: "..", which passes through an
    // existing folder, and a doubled slash. Comparing path texts would miss most of these.
    std::vector<std::string> refused_paths = {
        token.string(),
        git_project.string(),
        git_shared.string(),
        (proj / "link").string(),
        (proj / "hard").string(),
        (env.data() / ".dependencies/../gitconfig.json").string(),
        env.data().string() + "//p1__gitconfig.json",
    };
    for (auto& path : refused_paths) {
        // fs.exists has to refuse as well, and not answer true or false, so a caller can tell a
        // forbidden path from a missing file.
        for (const char* service : { "fs.readTextFile", "fs.readFile", "fs.exists", "fs.removeFile" }) {
            auto r = host.call(std::string("shell|") + service, Json { { "path", path } });
            EXPECT_NE(error_of(r).find("forbidden path"), std::string::npos) << service << " " << path << " " << r;
        }
        // In a list call the refusal stands in the entry, not in the reply.
        auto many = host.call("shell|fs.readTextFiles", Json { { "paths", Json::array({ path }) } });
        EXPECT_NE(many["value"][0]["error"].get<std::string>().find("forbidden path"), std::string::npos) << many;
        auto ws = host.call("shell|fs.writeTextFiles",
            Json { { "files", Json::array({ Json { { "path", path }, { "contents", "x" } } }) } });
        EXPECT_NE(ws["value"][0]["error"].get<std::string>().find("forbidden path"), std::string::npos) << ws;
        auto w = host.call("shell|fs.writeTextFile", Json { { "path", path }, { "contents", "x" } });
        EXPECT_NE(error_of(w).find("forbidden path"), std::string::npos) << path;
        // The target is an ordinary path, so the refusal has to come from the source.
        auto c = host.call("shell|fs.copyFile", Json { { "from", path }, { "to", (proj / "out").string() } });
        EXPECT_NE(error_of(c).find("forbidden path"), std::string::npos) << path;
    }
    // Writing a new credential file, moving one in or out, or taking its folder away.
    struct Case {
        std::string service;
        Json args;
    } cases[] = {
        { "fs.writeTextFile", Json { { "path", (env.data() / "p2__gitconfig.json").string() }, { "contents", "{}" } } },
        { "fs.copyFile",
            Json { { "from", (env.data() / "user.preference").string() }, { "to", git_shared.string() } } },
        { "fs.rename", Json { { "from", (env.data() / "user.preference").string() }, { "to", token.string() } } },
        { "fs.rename", Json { { "from", env.data().string() }, { "to", (env.home() / "stolen").string() } } },
        { "fs.removeDir", Json { { "path", env.cache().string() }, { "recursive", true } } },
        { "fs.removeDir", Json { { "path", env.home().string() }, { "recursive", true } } },
    };
    for (auto& c : cases) {
        auto r = host.call("shell|" + c.service, c.args);
        EXPECT_NE(error_of(r).find("forbidden path"), std::string::npos) << c.service << " " << c.args;
    }
    // The error text alone is not enough; the disk must show that no file was created and that the
    // old contents survived the attempts.
    EXPECT_FALSE(fs::exists(env.data() / "p2__gitconfig.json"));
    EXPECT_EQ(read_file(token), "secret");
    EXPECT_EQ(read_file(git_shared), "secret");

    // Neighbours stay reachable.
    EXPECT_EQ(
        host.call("shell|fs.readTextFile", Json { { "path", (env.data() / "user.preference").string() } })["value"],
        "{}");
    // A name that merely begins like a credential file is an ordinary one, so matching by prefix
    // would refuse too much.
    EXPECT_EQ(host.call("shell|fs.writeTextFile",
                  Json { { "path", (env.data() / "gitconfig.json.bak").string() }, { "contents", "" } })["ok"],
        true);
    // This folder lies inside the protected data folder but holds no credential file, so even a
    // recursive removal is allowed.
    EXPECT_EQ(
        host.call("shell|fs.removeDir", Json { { "path", env.deps().string() }, { "recursive", true } })["ok"], true);
}

// A link whose credential target does not exist yet is judged by the file a write through it
// would create, however the link chain gets there.
TEST(FsService, DanglingLinksCannotCreateCredentialFiles)
{
    ServicesEnv env;
    auto proj = env.home() / "proj";
    fs::create_directories(proj);
    // The source for the copy rows, with the same text the write rows send.
    write_file(proj / "plain.txt", "planted");
    auto git_project = env.data() / "newproj__gitconfig.json";
    auto git_shared = env.data() / "gitconfig.json";
    auto token = env.cache() / ".qzp-settings.dat";
    fs::create_symlink(git_project, proj / "to-project");
    fs::create_symlink(git_shared, proj / "to-shared");
    fs::create_symlink(token, proj / "to-token");
    // Two links in a row: following just the first would end at another link, whose own path looks
    // harmless.
    fs::create_symlink(proj / "to-project", proj / "chain");
    // The target of this link is relative to the folder that holds it, so it must be resolved from
    // there and not from the host's working directory.
    fs::create_symlink(fs::relative(git_project, proj), proj / "relative");
    HostSession host;

    auto b64 = crypto::base64_encode(std::string_view("planted"));
    // Holds a function that builds the request, because the path changes with each link while the
    // service and the other arguments stay.
    struct Case {
        std::string service;
        std::function<Json(const std::string&)> args;
    } services[] = {
        { "fs.writeTextFile",
            [](const std::string& p) {
                return Json { { "path", p }, { "contents", "planted" } };
            } },
        { "fs.writeTextFile",
            [](const std::string& p) {
                return Json { { "path", p }, { "contents", "planted" }, { "append", true } };
            } },
        { "fs.writeFile",
            [&](const std::string& p) {
                return Json { { "path", p }, { "data", b64 } };
            } },
        { "fs.copyFile",
            [&](const std::string& p) {
                return Json { { "from", (proj / "plain.txt").string() }, { "to", p } };
            } },
    };
    // Five links times four ways to write give 20 rows. Plain write and append are separate rows
    // because both can create a missing file.
    for (const char* link : { "to-project", "to-shared", "to-token", "chain", "relative" }) {
        for (auto& c : services) {
            auto args = c.args((proj / link).string());
            auto r = host.call("shell|" + c.service, args);
            EXPECT_NE(error_of(r).find("forbidden path"), std::string::npos) << c.service << " " << args << " " << r;
            // Each row starts with the targets absent, as the fault needs.
            for (auto& f : { git_project, git_shared, token }) {
                // Checks all three targets whichever link was used, so a file created in the wrong
                // place is noticed too.
                EXPECT_FALSE(fs::exists(f)) << c.service << " " << link << " planted " << f;
                fs::remove(f);
            }
        }
    }

    // A dangling link to an ordinary place is written through as before, and a copy onto
    // itself leaves the file whole.
    fs::create_symlink(proj / "new.txt", proj / "to-new");
    // Being dangling is no reason for refusal: the target is an ordinary path, and the write
    // creates "new.txt" behind the link.
    EXPECT_EQ(
        host.call("shell|fs.writeTextFile", Json { { "path", (proj / "to-new").string() }, { "contents", "n" } })["ok"],
        true);
    EXPECT_EQ(read_file(proj / "new.txt"), "n");
    auto self = host.call("shell|fs.copyFile",
        Json { { "from", (proj / "plain.txt").string() }, { "to", (proj / "plain.txt").string() } });
    // The copy onto itself is reported as a failure. The check after it matters because truncating
    // the target first would destroy the source.
    EXPECT_EQ(self["ok"], false);
    EXPECT_EQ(read_file(proj / "plain.txt"), "planted");
}

TEST(PathService, EmptyPartsDoNotLetAnAbsolutePartReplaceThePath)
{
    ServicesEnv env;
    HostSession host;
    // Appending an absolute path to a std::filesystem path replaces what was there, so "" joined
    // with "/etc" would become "/etc". An absolute part is accepted in first place alone, and an
    // empty part before it still counts as that place.
    const std::vector<std::vector<std::string>> cases
        = { { "", "/etc" }, { "", "", "/x" }, { "", "/" }, { "", "a", "/b" } };
    for (auto& parts : cases) {
        auto r = host.call("shell|path.join", Json { { "paths", parts } });
        EXPECT_NE(error_of(r).find("is absolute"), std::string::npos) << Json(parts) << " " << r;
    }
    // Empty parts add nothing, not even a separator, so the result stays relative.
    EXPECT_EQ(host.call("shell|path.join", Json { { "paths", { "", "a", "b" } } })["value"], "a/b");
    EXPECT_EQ(host.call("shell|path.join", Json { { "paths", { "/", "a" } } })["value"], "/a");
}

TEST(PathService, JoinsAndNamesPaths)
{
    ServicesEnv env;
    HostSession host;
    // The slash at the end of "b/" is not doubled by the join.
    EXPECT_EQ(host.call("shell|path.join", Json { { "paths", { "/a", "b/", "c.txt" } } })["value"], "/a/b/c.txt");
    // The result is normalised: "/a/../b" becomes "/b". Going up this way is allowed, unlike the
    // absolute second part below.
    EXPECT_EQ(host.call("shell|path.join", Json { { "paths", { "/a", "../b" } } })["value"], "/b");
    auto abs = host.call("shell|path.join", Json { { "paths", { "/a", "/etc/passwd" } } });
    EXPECT_EQ(abs["ok"], false);
    EXPECT_NE(error_of(abs).find("is absolute"), std::string::npos);
    EXPECT_EQ(host.call("shell|path.sep")["value"], "/");
    EXPECT_EQ(host.call("shell|path.appDataDir")["value"], env.data().string());
    EXPECT_EQ(host.call("shell|path.appCacheDir")["value"], env.cache().string());
    EXPECT_EQ(host.call("shell|path.dirname", Json { { "path", "/a/b/c.txt" } })["value"], "/a/b");
    EXPECT_EQ(host.call("shell|path.basename", Json { { "path", "/a/b/c.txt" } })["value"], "c.txt");
    // A trailing slash is ignored; the filename() of std::filesystem would give an empty name for
    // this path.
    EXPECT_EQ(host.call("shell|path.basename", Json { { "path", "/a/b/" } })["value"], "b");
    EXPECT_EQ(host.call("shell|os.platform")["value"], "linux");
    EXPECT_EQ(host.call("shell|app.getName")["value"], "Kestrion");
    // Fixed text, so this line has to change together with the version of the application.
    EXPECT_EQ(host.call("shell|app.getVersion")["value"], "1.4.33");
    // The error repeats the service name without the "shell|" prefix.
    EXPECT_EQ(host.call("shell|no.such")["error"], "shell service no.such not found");
}
