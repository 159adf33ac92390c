#pragma once

// Real remotes for the credential tests: git over HTTP behind Basic auth, git over SSH with
// sshd and git-shell, an ssh-agent, and the pull-request API fake. Each server is started
// once per test program and stopped at exit.
#include "common/daemon.hpp"
#include "git/git_creds.hpp"
#include "git/git_fixture.hpp"

#include "support/dirs.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace kestrion::test {

inline int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

inline bool wait_for_port(int port)
{
    for (int i = 0; i < 1500; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

inline void must_run(const std::vector<std::string>& argv, const std::string& input = {})
{
    auto r = run_process(argv, input);
    if (r.exit_code != 0)
        throw std::runtime_error(argv[0] + " failed: " + r.err);
}

inline std::string trimmed_file(const fs::path& p)
{
    std::string s = read_file(p);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Git over HTTP: bare repositories under root(), user "alice", password "s3cret".
class HttpRemote {
public:
    HttpRemote()
        : m_daemon({ "/usr/bin/python3", std::string(KESTRION_TEST_DIR) + "/fakes/git_http.py", m_root.str(), "alice",
                       "s3cret", (m_root / "requests.log").string() },
            true)
    {
    }
    const TempDir& root() const { return m_root; }
    std::string url(const std::string& repo) const
    {
        return "http://127.0.0.1:" + std::to_string(m_daemon.port()) + "/" + repo;
    }

private:
    TempDir m_root;
    Daemon m_daemon;
};

inline HttpRemote& http_remote()
{
    static HttpRemote remote;
    return remote;
}

// Git over SSH: sshd on a free port for user "git" with git-shell; repositories under root(),
// owned by git. The authorized key is good_key; other_key is known to nobody.
class SshRemote {
public:
    static std::optional<std::string>& skip_reason()
    {
        static std::optional<std::string> reason;
        return reason;
    }

    SshRemote()
    {
        fs::permissions(m_root.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::create_directories(m_root / "repos");
        must_run({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "host", "-f", (m_root / "host_key").string() });
        must_run({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "good", "-f", (m_root / "good").string() });
        must_run({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "other", "-f", (m_root / "other").string() });
        must_run({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "horse battery", "-C", "locked", "-f",
            (m_root / "locked").string() });
        write_file(m_root / "authorized_keys", read_file(m_root / "good.pub") + read_file(m_root / "locked.pub"));
        m_port = free_port();
        write_file(m_root / "sshd_config",
            "Port " + std::to_string(m_port) + "\nListenAddress 127.0.0.1\nHostKey " + (m_root / "host_key").string()
                + "\nAuthorizedKeysFile " + (m_root / "authorized_keys").string() + "\nPidFile "
                + (m_root / "sshd.pid").string()
                + "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                  "AllowUsers git\nLogLevel QUIET\n");
        fs::create_directories("/run/sshd");
        m_sshd = std::make_unique<Daemon>(
            std::vector<std::string> { "/usr/sbin/sshd", "-D", "-e", "-f", (m_root / "sshd_config").string() }, false);
        if (!wait_for_port(m_port))
            throw std::runtime_error("sshd did not listen");
        m_agent_sock = (m_root / "agent.sock").string();
        m_agent = std::make_unique<Daemon>(std::vector<std::string> { "ssh-agent", "-D", "-a", m_agent_sock }, false);
        for (int i = 0; i < 3000 && !fs::exists(m_agent_sock); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        setenv("SSH_AUTH_SOCK", m_agent_sock.c_str(), 1);
        must_run({ "ssh-add", "-q", (m_root / "good").string() });
        unsetenv("SSH_AUTH_SOCK");
    }

    // Creates the git user when it is missing; the reason when SSH tests cannot run.
    static std::optional<std::string> prepare_user()
    {
        if (getpwnam("git"))
            return std::nullopt;
        if (geteuid() != 0)
            return "SSH tests need a user named git (create it, or run the tests as root)";
        auto r = run_process({ "useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
            "/usr/bin/git-shell", "git" });
        // Another test program may have created it meanwhile.
        if (r.exit_code != 0 && !getpwnam("git"))
            return "cannot create the git user: " + r.err;
        // An account with a locked password may not log in even with a key.
        run_process({ "usermod", "-p", "*", "git" });
        return std::nullopt;
    }

    const TempDir& root() const { return m_root; }
    int port() const { return m_port; }
    std::string url(const std::string& repo) const
    {
        return "ssh://git@127.0.0.1:" + std::to_string(m_port) + (m_root / "repos" / repo).string();
    }
    fs::path repo_path(const std::string& repo) const { return m_root / "repos" / repo; }
    std::string key(const std::string& name) const { return (m_root / name).string(); }
    const std::string& agent_sock() const { return m_agent_sock; }

    // Hands the repositories to the git user, who serves them.
    void give_to_git() const { must_run({ "chown", "-R", "git", (m_root / "repos").string() }); }

    // Trusts the server's host key in `home`'s known_hosts.
    void trust_in(const fs::path& home) const
    {
        std::string pub = trimmed_file(m_root / "host_key.pub");
        pub = pub.substr(0, pub.rfind(' '));
        write_file(home / ".ssh/known_hosts", "[127.0.0.1]:" + std::to_string(m_port) + " " + pub + "\n");
    }

private:
    TempDir m_root;
    int m_port = 0;
    std::unique_ptr<Daemon> m_sshd;
    std::unique_ptr<Daemon> m_agent;
    std::string m_agent_sock;
};

// The shared SSH remote, or null with skip_reason() set.
inline SshRemote* ssh_remote()
{
    static std::unique_ptr<SshRemote> remote;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (auto reason = SshRemote::prepare_user()) {
            SshRemote::skip_reason() = reason;
        } else {
            try {
                remote = std::make_unique<SshRemote>();
            } catch (const std::exception& e) {
                SshRemote::skip_reason() = e.what();
            }
        }
    }
    return remote.get();
}

class RemoteTest : public GitTest {
protected:
    void SetUp() override
    {
        GitTest::SetUp();
        unsetenv("SSH_AUTH_SOCK");
        fs::create_directories(data_dir());
    }
    static fs::path data_dir() { return dirs::app_data_dir(); }
    static Json store(const std::string& proj, git::CredsInput in) { return git::store_creds(proj, in); }
    // A bare repository seeded with main and a.txt, at `bare`.
    void make_bare(const fs::path& bare)
    {
        fs::path seed = init_repo("seed-" + bare.filename().string());
        fs::create_directories(bare.parent_path());
        git(root(), { "clone", "-q", "--bare", seed.string(), bare.string() });
    }
    // A local repository whose origin is `url` (nothing fetched).
    fs::path local_with_origin(const std::string& name, const std::string& url)
    {
        fs::path repo = init_repo(name);
        git(repo, { "remote", "add", "origin", url });
        return repo;
    }
};

} // namespace kestrion::test
