/*
 * Checks how facts about the machine are derived: architecture names folded to one spelling,
 * values cut out of sysctl output, and a MAC address and display name read from folder trees. The
 * lookup that runs programs is steered by pointing PATH at a folder of shell scripts, which log
 * their calls so that the answer and the order of calls can both be compared. The machine_info
 * test builds its trees step by step, so each of its assertions depends on the files written
 * before it.
 */
#include "common/test_env.hpp"
#include "shell/machine_facts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kestrion;
using namespace kestrion::test;

TEST(MachineFacts, NormalizesArchitectures)
{
    // Known aliases fold to one name, and anything else passes through unchanged, including the
    // empty string. Matching is case-sensitive, so "ARM64" is not recognised and stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        { "arm", "arm64" },
        { "arm64", "arm64" },
        { "aarch64", "arm64" },
        { "i386", "x86" },
        { "i686", "x86" },
        { "amd64", "x86_64" },
        { "x86_64", "x86_64" },
        { "sparc", "sparc" },
        { "", "" },
        { "ARM64", "ARM64" },
    };
    for (auto& [in, out] : cases)
        EXPECT_EQ(normalize_architecture(in), out) << in;
}

TEST(MachineFacts, RuntimeValueIsTheSecondPiece)
{
    // The separator is a colon followed by a space, and the piece after it is trimmed: "a: b: c"
    // gives "b", while "hw.machine:arm64" has no second piece. A second piece that is empty also
    // counts as unknown.
    const std::pair<const char*, const char*> cases[] = {
        { "hw.machine: arm64\n", "arm64" },
        { "  hw.machine: x86_64  ", "x86_64" },
        { "a: b: c", "b" },
        { "hw.machine:arm64", "unknown" },
        { "", "unknown" },
        { "hw.machine: ", "unknown" },
    };
    for (auto& [in, out] : cases)
        EXPECT_EQ(runtime_value_of(in), out) << in;
}

namespace {
// Puts fake `sysctl`/`arch` programs first on PATH for the life of the object.
class FakePath {
public:
    FakePath()
        : m_old(getenv("PATH") ? getenv("PATH") : "")
    {
        // PATH becomes this folder alone, so the system's own sysctl cannot be found and the
        // scripts can use only shell builtins such as echo and printf.
        setenv("PATH", m_dir.str().c_str(), 1);
    }
    ~FakePath() { setenv("PATH", m_old.c_str(), 1); }
    void program(const std::string& name, const std::string& script)
    {
        auto p = m_dir / name;
        write_file(p, "#!/bin/sh\n" + script + "\n");
        chmod(p.c_str(), 0755);
    }
    std::string log() const { return read_file(m_dir / "log"); }
    std::string dir() const { return m_dir.str(); }

private:
    TempDir m_dir;
    std::string m_old;
};
} // namespace

TEST(MachineFacts, SystemArchitectureAsksSysctlAndArch)
{
    struct Case {
        const char* probe_output;
        const char* machine_output;
        bool with_arch;
        const char* expected_runtime;
        const char* expected_calls;
    };
    // A translated value of 1 makes the second query go through "arch -arm64"; when no arch
    // program exists, plain sysctl is asked instead. The fake arch prints the answer itself, which
    // is why its row logs no further sysctl line.
    const Case cases[] = {
        { "", "hw.machine: arm64\n", true, "arm64", "sysctl sysctl.proc_translated\nsysctl hw.machine\n" },
        { "  sysctl.proc_translated: 1 \n", "hw.machine: arm64", true, "arm64",
            "sysctl sysctl.proc_translated\narch -arm64 sysctl hw.machine\n" },
        { "sysctl.proc_translated: 1", "hw.machine: aarch64", false, "arm64",
            "sysctl sysctl.proc_translated\nsysctl hw.machine\n" },
        { "sysctl.proc_translated: 0", "hw.machine: i686", true, "x86",
            "sysctl sysctl.proc_translated\nsysctl hw.machine\n" },
        { "", "", true, "unknown", "sysctl sysctl.proc_translated\nsysctl hw.machine\n" },
    };
    for (auto& c : cases) {
        FakePath path;
        std::string log = path.dir() + "/log";
        path.program("sysctl",
            "echo \"sysctl $*\" >> " + log + "\nif [ \"$1\" = sysctl.proc_translated ]; then printf '%s' '"
                + c.probe_output + "'; else printf '%s' '" + c.machine_output + "'; fi");
        if (c.with_arch)
            path.program("arch", "echo \"arch $*\" >> " + log + "\nprintf '%s' '" + c.machine_output + "'");
        auto r = get_system_architecture();
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, std::string("Build Architecture: x86_64, Runtime Architecture: ") + c.expected_runtime);
        EXPECT_EQ(path.log(), c.expected_calls);
    }
}

TEST(MachineFacts, MissingSysctlIsAnError)
{
    FakePath path; // an empty PATH folder
    auto r = get_system_architecture();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST(MachineFacts, MachineInfoFromFixtureTrees)
{
    TempDir sys, etc;
    EXPECT_EQ(machine_info(sys.str(), etc.str()), Json::object());
    // Both all-zero addresses are ignored. The "dummy" entry shows that the address decides this,
    // not the interface name "lo".
    write_file(sys / "class/net/lo/address", "00:00:00:00:00:00\n");
    write_file(sys / "class/net/dummy/address", "00:00:00:00:00:00\n");
    EXPECT_EQ(machine_info(sys.str(), etc.str()), Json::object());
    write_file(sys / "class/net/wlan0/address", "0a:1b:2c:3d:4e:5f\n");
    write_file(sys / "class/net/eth0/address", "02:fc:00:00:00:01\n");
    write_file(etc / "machine-info", "PRETTY_HOSTNAME=\"Tester's laptop\"\n");
    auto info = machine_info(sys.str(), etc.str());
    EXPECT_EQ(dump_json(info), R"({"mac":"02:FC:00:00:00:01","name":"Tester's laptop"})");
    // A display name that is not UTF-8 falls back to the host name.
    write_file(etc / "machine-info", "PRETTY_HOSTNAME=\xff\xfe\n");
    // The zeroed buffer and the size reduced by one keep the name terminated even if gethostname
    // truncates it.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(machine_info(sys.str(), etc.str())["name"], host);
}
