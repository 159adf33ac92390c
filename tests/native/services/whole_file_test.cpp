// Whole-file writes of the fs service: a kill part way through, a second writer and a reader
// see the old file or the new one, never a mixture; the file keeps what it was (mode, owner,
// the link that leads to it, its other hard links).
#include "services/fixture.hpp"

#include "common/process.hpp"

#include "support/atomic_file.hpp"
#include "support/crypto.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kestrion;
using namespace kestrion::test;

namespace {

using Clock = std::chrono::steady_clock;

char first_byte(const fs::path& p)
{
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char c = 0;
    if (::pread(fd, &c, 1, 0) != 1)
        c = 0;
    ::close(fd);
    return c;
}

// The entries of a folder that are not one of `expected` and not a temporary of a write.
std::vector<std::string> strays(const fs::path& dir, const std::set<std::string>& expected)
{
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) {
        auto name = e.path().filename().string();
        if (!expected.count(name))
            out.push_back(name);
    }
    return out;
}

struct stat stat_of(const fs::path& p)
{
    struct stat st { };
    ::lstat(p.c_str(), &st);
    return st;
}

} // namespace

// Files of megabytes whose bytes say which content they belong to: a file written over in place
// and killed part way holds bytes of both. Each round kills the host as soon as a different number
// of its writes has reached the disk, while the next ones are still on their way.
TEST(WholeFileWrites, AKilledHostLeavesEachFileWhollyOldOrWhollyNew)
{
    ServicesEnv env;
    auto root = env.home() / "proj";
    fs::create_directories(root);
    constexpr int kFiles = 4;
    constexpr int kRounds = 4;
    std::mt19937 rng(50);
    auto size = [&] { return std::uniform_int_distribution<size_t>(1'500'000, 3'000'000)(rng); };
    auto path = [&](int i) { return root / fmt::format("f{}.web.tc.vqmx", i); };
    std::set<std::string> names;
    for (int i = 0; i < kFiles; ++i)
        names.insert(path(i).filename().string());

    int torn = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> old_text(kFiles), new_text(kFiles);
        for (int i = 0; i < kFiles; ++i) {
            old_text[i] = std::string(size(), 'o');
            new_text[i] = std::string(size(), 'n');
            write_file(path(i), old_text[i]);
        }
        {
            HostSession host;
            std::thread sender([&] {
                for (int i = 0; i < kFiles; ++i)
                    host.send(
                        "shell|fs.writeTextFile", Json { { "path", path(i).string() }, { "contents", new_text[i] } });
            });
            const int wanted = 1 + round % kFiles;
            auto limit = Clock::now() + std::chrono::seconds(120);
            int changed = 0;
            while (changed < wanted && Clock::now() < limit) {
                changed = 0;
                for (int i = 0; i < kFiles; ++i)
                    changed += first_byte(path(i)) == 'n';
            }
            host.signal_host(SIGKILL);
            sender.join();
            ASSERT_GE(changed, wanted) << "the writes did not reach the disk in time";
        }
        for (int i = 0; i < kFiles; ++i) {
            auto text = read_file(path(i));
            bool whole = text == old_text[i] || text == new_text[i];
            torn += !whole;
            EXPECT_TRUE(whole) << "round " << round << ": f" << i << " is torn: " << text.size() << " bytes, "
                               << std::count(text.begin(), text.end(), 'n') << " of them new";
        }
        // A temporary caught between its naming and its rename may stay; nothing else may.
        for (auto& name : strays(root, names))
            EXPECT_TRUE(atomic_file::is_temporary_name(name)) << "round " << round << ": " << name;
    }
    EXPECT_EQ(torn, 0);
}

// One window writes long records, the other short ones, as two windows writing the preferences
// do: a reader and the file left at the end always hold one whole record.
TEST(WholeFileWrites, TwoHostsWritingOnePreferenceFileLeaveOneWholeRecord)
{
    ServicesEnv env;
    auto file = env.data() / ".preferences/user.preference";
    auto record = [](const std::string& who, int n, size_t pad) {
        return Json { { "theme", who }, { "n", n }, { "recentProjects", Json::array({ std::string(pad, 'p') }) } }.dump(
            4);
    };
    write_file(file, record("start", 0, 10));

    std::atomic<bool> writing { true };
    std::vector<std::string> broken;
    int reads = 0;
    std::thread reader([&] {
        while (writing) {
            auto text = read_file(file);
            ++reads;
            auto parsed = parse_json(text);
            if (parsed.is_discarded() || !parsed.is_object())
                broken.push_back(fmt::format("{} bytes starting '{}'", text.size(), text.substr(0, 60)));
        }
    });
    std::string last_long, last_short;
    std::atomic<bool> long_done { false };
    std::vector<std::string> failed;
    std::mutex failed_mutex;
    auto write = [&](HostSession& host, const std::string& text) {
        auto r = host.call("shell|fs.writeTextFile", Json { { "path", file.string() }, { "contents", text } });
        if (r["ok"] != true) {
            std::lock_guard lock(failed_mutex);
            failed.push_back(r.dump());
        }
    };
    std::thread long_writer([&] {
        HostSession host;
        for (int n = 0; n < 25; ++n)
            write(host, last_long = record("dark", n, 2'000'000));
        long_done = true;
    });
    std::thread short_writer([&] {
        HostSession host;
        // Until the long writer is done, so that the two overlap all along.
        for (int n = 0; n < 5000 && !long_done; ++n)
            write(host, last_short = record("light", n, 200));
    });
    long_writer.join();
    short_writer.join();
    writing = false;
    reader.join();

    EXPECT_TRUE(failed.empty()) << failed.size() << " writes failed, the first: " << failed.front();
    EXPECT_TRUE(broken.empty()) << broken.size() << " of " << reads
                                << " reads were not one whole record, the first: " << broken.front();
    auto end = read_file(file);
    EXPECT_TRUE(end == last_long || end == last_short) << end.size() << " bytes starting " << end.substr(0, 60);
}

// What a replacing write keeps, for every writer: the target's mode and owner (a copy gives the
// source's mode, as it always did), the link it was reached through, its other hard links, and a
// reader that opened it before the write still reads the whole old content.
TEST(WholeFileWrites, TheTargetKeepsItsModeOwnerAndLinks)
{
    ServicesEnv env;
    auto root = env.home() / "proj";
    fs::create_directories(root);
    const std::string old_text(100'000, 'o');
    const std::string new_text = "new content\n";
    auto source = env.home() / "source.txt";
    write_file(source, new_text);
    ::chmod(source.c_str(), 0604);
    bool root_user = ::geteuid() == 0;
    mode_t mask = ::umask(0);
    ::umask(mask);
    HostSession host;

    struct Writer {
        std::string name;
        std::function<Json(const std::string& path)> call;
        int mode; // the mode a write gives, -1: the target's own
    } writers[] = {
        { "fs.writeTextFile",
            [&](const std::string& p) {
                return host.call("shell|fs.writeTextFile", Json { { "path", p }, { "contents", new_text } });
            },
            -1 },
        { "fs.writeFile",
            [&](const std::string& p) {
                return host.call("shell|fs.writeFile",
                    Json { { "path", p }, { "data", crypto::base64_encode(std::string_view(new_text)) } });
            },
            -1 },
        { "fs.writeTextFiles",
            [&](const std::string& p) {
                auto r = host.call("shell|fs.writeTextFiles",
                    Json { { "files", Json::array({ Json { { "path", p }, { "contents", new_text } } }) } });
                return r["ok"] == true ? r["value"][0] : r;
            },
            -1 },
        { "fs.copyFile",
            [&](const std::string& p) {
                return host.call("shell|fs.copyFile", Json { { "from", source.string() }, { "to", p } });
            },
            0604 },
    };
    for (auto& w : writers) {
        SCOPED_TRACE(w.name);
        fs::remove_all(root);
        fs::create_directories(root / "real");
        auto target = root / "real/t.json";

        // Mode and owner; a reader of the old file.
        write_file(target, old_text);
        ::chmod(target.c_str(), 0640);
        if (root_user)
            ASSERT_EQ(::chown(target.c_str(), 4242, 4343), 0);
        int held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(w.call(target.string())["ok"], true);
        EXPECT_EQ(read_file(target), new_text);
        EXPECT_EQ(stat_of(target).st_mode & 07777, static_cast<mode_t>(w.mode < 0 ? 0640 : w.mode));
        if (root_user) {
            EXPECT_EQ(stat_of(target).st_uid, 4242u);
            EXPECT_EQ(stat_of(target).st_gid, 4343u);
        }
        std::string seen(old_text.size() + 1, '\0');
        auto n = ::pread(held, seen.data(), seen.size(), 0);
        ::close(held);
        EXPECT_EQ(seen.substr(0, n > 0 ? static_cast<size_t>(n) : 0), old_text) << "the old file was written over";

        // Written through a link: the link stays and its target holds the content.
        write_file(target, old_text);
        ::chmod(target.c_str(), 0640);
        fs::create_symlink("real/t.json", root / "link.json");
        ASSERT_EQ(w.call((root / "link.json").string())["ok"], true);
        EXPECT_TRUE(fs::is_symlink(root / "link.json"));
        EXPECT_EQ(fs::read_symlink(root / "link.json"), "real/t.json");
        EXPECT_EQ(read_file(target), new_text);
        EXPECT_EQ(stat_of(target).st_mode & 07777, static_cast<mode_t>(w.mode < 0 ? 0640 : w.mode));

        // A file with another hard link: both names keep one content.
        write_file(target, old_text);
        fs::create_hard_link(target, root / "hard.json");
        ASSERT_EQ(w.call(target.string())["ok"], true);
        EXPECT_EQ(read_file(root / "hard.json"), new_text);
        EXPECT_EQ(stat_of(target).st_ino, stat_of(root / "hard.json").st_ino);

        // A new file: the umask applies to the usual mode.
        ASSERT_EQ(w.call((root / "real/new.json").string())["ok"], true);
        EXPECT_EQ(read_file(root / "real/new.json"), new_text);
        EXPECT_EQ(
            stat_of(root / "real/new.json").st_mode & 07777, static_cast<mode_t>(w.mode < 0 ? 0666 & ~mask : w.mode));

        EXPECT_EQ(strays(root / "real", { "t.json", "new.json" }), std::vector<std::string> {});
    }
}

// A folder that takes no new entries (read-only to this user; immutable, for root, whom modes
// do not stop) still lets its files be written: in place, as they always were.
TEST(WholeFileWrites, AFileInAFolderThatTakesNoNewEntriesIsStillWritten)
{
    ServicesEnv env;
    auto dir = env.home() / "locked";
    auto file = dir / "t.json";
    write_file(file, "old");
    bool root_user = ::geteuid() == 0;
    auto lock = [&](bool on) {
        if (root_user)
            return run_process({ "chattr", on ? "+i" : "-i", dir.string() }).exit_code == 0;
        return ::chmod(dir.c_str(), on ? 0555 : 0755) == 0;
    };
    if (!lock(true))
        GTEST_SKIP() << "this file system cannot lock a folder";
    HostSession host;
    auto written = host.call("shell|fs.writeTextFile", Json { { "path", file.string() }, { "contents", "new" } });
    auto created
        = host.call("shell|fs.writeTextFile", Json { { "path", (dir / "other.json").string() }, { "contents", "x" } });
    lock(false);
    EXPECT_EQ(written["ok"], true) << written;
    EXPECT_EQ(read_file(file), "new");
    EXPECT_NE(created["error"].get<std::string>().find(root_user ? "(os error 1)" : "(os error 13)"), std::string::npos)
        << created;
    EXPECT_EQ(strays(dir, { "t.json" }), std::vector<std::string> {});
}
