/*
 * Supplies libgit2 with credentials for remote operations and reports when one cannot be made.
 * create_callbacks loads the project's stored credentials into a CredentialState and installs
 * credentials_callback with that state as its payload. libgit2 may call back several times in one
 * operation, and the key and agent flags in the state make later calls move on to the next source.
 * Stored secrets are decrypted just before use, and failures pass through report, which strips
 * user details from URLs before anything is printed.
 */
#include "git/credentials.hpp"

#include "account/encryption.hpp"
#include "git/git_creds.hpp"
#include "git/gitutils_frame.hpp"
#include "support/subprocess.hpp"

#include <cstdio>
#include <optional>
#include <re2/re2.h>
#include <string_view>

namespace kestrion::git {

namespace {

    // Used for both key and agent logins; the user name libgit2 offers from the URL is ignored.
    constexpr const char* kSshUser = "git";

    std::optional<std::string> text_member(const Json& obj, const char* key)
    {
        // A member of another type, null included, counts as absent, so callers need only one
        // test.
        auto it = obj.find(key);
        if (it == obj.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    }

    // Reports a credential we could not make; the text never holds a credential.
    int report(int rc, GitError e)
    {
        e.code = rc;
        // A URL may carry a user and password; keep them out of what is written.
        static const RE2 userinfo(R"(://[^/@\s'"]+@)");
        // Turns "://user:secret@host" into "://host". The pattern stops at a slash, so an @
        // further along in a path is left alone.
        RE2::GlobalReplace(&e.message, userinfo, "://");
        std::fputs(("\"" + full_error_text(e) + "\"\n").c_str(), stdout);
        std::fflush(stdout);
        // Leaves the cleaned text as libgit2's last error too, with the callback class standing in
        // when the error has none.
        git_error_set_str(e.klass ? e.klass : GIT_ERROR_CALLBACK, e.message.c_str());
        return rc;
    }

    int fail(int rc) { return report(rc, last_error(rc)); }

    int fail_text(const std::string& message)
    {
        return report(GIT_ERROR, GitError { GIT_ERROR, GIT_ERROR_CALLBACK, message });
    }

    std::string with_line_end(std::string text)
    {
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        return text;
    }

    struct HelperAnswer {
        std::string username;
        std::string password;
    };

    // Asks the credential helpers of the repository's configuration, through `git credential
    // fill`, for `url`. No terminal or askpass prompt may appear.
    std::optional<HelperAnswer> ask_credential_helper(git_repository* repo, const std::string& url, std::string& error)
    {
        SubprocessOptions opts;
        // The blank line ends the request; git credential reads attributes up to it.
        opts.input = "url=" + url + "\n\n";
        opts.env_set = { { "GIT_TERMINAL_PROMPT", "0" }, { "GIT_ASKPASS", "" }, { "SSH_ASKPASS", "" } };
        // GIT_DIR ties git to this repository, so its own helper settings apply. A bare repository
        // has no working directory, so the command then runs in the git directory.
        if (const char* dir = git_repository_path(repo))
            opts.env_set["GIT_DIR"] = dir;
        if (const char* work = git_repository_workdir(repo))
            opts.cwd = work;
        else if (const char* dir = git_repository_path(repo))
            opts.cwd = dir;
        auto out = run_subprocess({ "git", "credential", "fill" }, opts);
        if (!out) {
            error = "failed to run git credential fill: " + out.error();
            return std::nullopt;
        }
        if (out->exit_code != 0) {
            // git's own message names the URL, never a secret.
            std::string_view err = out->err;
            while (!err.empty() && (err.back() == '\n' || err.back() == '\r'))
                err.remove_suffix(1);
            error = err.empty() ? "no credential helper answered" : std::string(err);
            return std::nullopt;
        }
        HelperAnswer answer;
        bool have_user = false;
        bool have_pass = false;
        std::string_view rest = out->out;
        while (!rest.empty()) {
            auto nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
            // Splits at the first equals sign only, so "password=a=b" yields the value "a=b".
            // Lines without one are skipped.
            auto eq = line.find('=');
            if (eq == std::string_view::npos)
                continue;
            auto key = line.substr(0, eq);
            auto value = line.substr(eq + 1);
            if (key == "username") {
                answer.username = value;
                have_user = true;
            } else if (key == "password") {
                answer.password = value;
                have_pass = true;
            }
        }
        // The flags, not emptiness, decide: a line "password=" counts as an answer, a missing line
        // does not.
        if (!have_user || !have_pass) {
            error = "credential helper answered no user name and password";
            return std::nullopt;
        }
        return answer;
    }

} // namespace

int credentials_callback(
    git_credential** out, const char* /*url*/, const char* /*username_from_url*/, unsigned int allowed, void* payload)
{
    auto& st = *static_cast<CredentialState*>(payload);
    using encryption::decrypt_secret;

    auto public_key = text_member(st.creds, "public_key");
    auto private_key = text_member(st.creds, "private_key");
    if ((allowed & GIT_CREDENTIAL_SSH_MEMORY) && !st.key_used && public_key && private_key) {
        std::string passphrase = decrypt_secret(text_member(st.creds, "passphrase").value_or(""));
        bool pass_given = !text_member(st.creds, "passphrase").value_or("").empty();
        // Set before the key is built, so a key that cannot be built or that the server refuses is
        // not offered again in this operation. The agent flag below works the same way.
        st.key_used = true;
        // Keys are stored trimmed, but libssh2 only sees a key's last line when it ends.
        std::string key = with_line_end(decrypt_secret(*private_key));
        std::string pub = with_line_end(*public_key);
        // A null passphrase means the key has none; that is decided from the stored text, not from
        // the decrypted one.
        int rc = git_credential_ssh_key_memory_new(
            out, kSshUser, pub.c_str(), key.c_str(), pass_given ? passphrase.c_str() : nullptr);
        return rc < 0 ? fail(rc) : 0;
    }
    if ((allowed & GIT_CREDENTIAL_SSH_KEY) && !st.agent_used) {
        st.agent_used = true;
        int rc = git_credential_ssh_key_from_agent(out, kSshUser);
        return rc < 0 ? fail(rc) : 0;
    }
    auto username = text_member(st.creds, "username");
    auto password = text_member(st.creds, "password");
    if ((allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT) && username && password) {
        std::string plain = decrypt_secret(*password);
        int rc = git_credential_userpass_plaintext_new(out, username->c_str(), plain.c_str());
        return rc < 0 ? fail(rc) : 0;
    }
    if (allowed & GIT_CREDENTIAL_USERNAME) {
        git_config* raw = nullptr;
        int rc = git_repository_config(&raw, st.repo);
        Config config(raw);
        if (rc < 0)
            return fail(rc);
        // Reached only once the repository's configuration could be opened; otherwise no helper is
        // started.
        std::string error;
        auto answer = ask_credential_helper(st.repo, st.url, error);
        if (!answer)
            return fail_text(error);
        // When libgit2 accepts only a user name at this point, the helper's password is dropped.
        if (allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT)
            rc = git_credential_userpass_plaintext_new(out, answer->username.c_str(), answer->password.c_str());
        else
            rc = git_credential_username_new(out, answer->username.c_str());
        return rc < 0 ? fail(rc) : 0;
    }
    // Last resort when no source above applied to the allowed types.
    int rc = git_credential_default_new(out);
    return rc < 0 ? fail(rc) : 0;
}

std::shared_ptr<CredentialState> create_callbacks(
    git_remote_callbacks& callbacks, const std::string& proj_id, git_repository* repo, const std::string& url)
{
    // A fresh state for each operation starts with both used flags clear. The credentials are read
    // once here, so later changes to them do not reach an operation under way. The repository is
    // only borrowed.
    auto state = std::make_shared<CredentialState>();
    state->creds = read_cred_object(proj_id);
    state->repo = repo;
    state->url = url;
    callbacks.credentials = credentials_callback;
    callbacks.payload = state.get();
    return state;
}

RemoteAuth project_remote_auth()
{
    // The hook keeps nothing between calls. Returning shared_ptr<void> hides the state's type, yet
    // the CredentialState is still destroyed properly with the last owner.
    return RemoteAuth { [](git_remote_callbacks& callbacks, const std::string& proj_id, git_repository* repo,
                            const std::string& url) -> std::shared_ptr<void> {
        return create_callbacks(callbacks, proj_id, repo, url);
    } };
}

} // namespace kestrion::git
