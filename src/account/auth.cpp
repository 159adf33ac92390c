/*
 * Signs a user in with the OAuth authorization code flow and PKCE. authenticate() removes the
 * stored token, starts an attempt, makes sure a loopback HTTP server listens and hands the
 * authorize URL to an external opener. The browser's redirect later reaches /callback on a server
 * thread, where the state is matched to the pending attempt, the code is exchanged with that
 * attempt's verifier, the token is saved and pinging is turned on. Both halves meet in the SignIn
 * object kept for each AccountHost, whose mutex guards the attempt, the server and its thread.
 */
#include "account/auth.hpp"

#include "account/account_host.hpp"
#include "account/ping_state.hpp"
#include "account/service_http.hpp"
#include "account/session.hpp"
#include "account/token_file.hpp"
#include "support/crypto.hpp"
#include "support/settings.hpp"

#include <httplib.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace kestrion {

namespace {

    // Longest wait for the opener's exit status; after it, open_url() reports success and leaves
    // the process running.
    constexpr auto kOpenerWait = std::chrono::seconds(60);

    // Values tied to one authorize URL: the challenge goes out in the URL, the state comes back in
    // the callback, and the verifier is held until the code exchange. used turns true at the first
    // matching callback, so a repeated one is refused.
    struct Attempt {
        std::string state;
        std::string verifier;
        std::string challenge;
        bool used = false;
    };

    // The loopback callback server of one application and the sign-in attempt it answers for.
    class SignIn {
    public:
        explicit SignIn(AccountHost& app)
            : m_app(app)
        {
        }
        ~SignIn() { stop(); }

        // A new attempt replaces the pending one; the first reuses the pair made at start-up.
        Attempt begin_attempt()
        {
            std::lock_guard lock(m_mutex);
            Attempt a;
            // Counts calls, not completed sign-ins: the first call takes the start-up values even
            // if the user abandons it, and the second call onward generates new ones.
            if (m_attempts++ == 0) {
                a.state = m_app.auth().csrf_token;
                a.verifier = m_app.auth().pkce->verifier;
                a.challenge = m_app.auth().pkce->challenge;
            } else {
                auto pkce = make_pkce_pair();
                a.state = make_csrf_token();
                a.verifier = pkce.verifier;
                a.challenge = pkce.challenge;
            }
            // Overwriting the pending attempt makes a callback from an earlier authorize URL fail
            // the state match, so an old browser page can no longer complete.
            m_current = a;
            return a;
        }

        Result<void> ensure_listening()
        {
            // Held through bind and start-up, so two callers cannot both try to bind the port.
            // claim() takes the same mutex, so a callback arriving this early waits until the
            // server is stored.
            std::lock_guard lock(m_mutex);
            if (m_server)
                return {};
            auto server = std::make_unique<httplib::Server>();
            // No SO_REUSEPORT: another program listening on the port must make the bind fail,
            // not share the callbacks with it.
            server->set_socket_options([](socket_t sock) {
                int yes = 1;
                ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            });
            // Runs on a server thread. A request without code or state gets 400 before claim() is
            // reached, so it does not use up the attempt. A refused sign-in still answers 200; the
            // text alone tells the outcome.
            server->Get("/callback", [this](const httplib::Request& req, httplib::Response& res) {
                if (!req.has_param("code") || !req.has_param("state")) {
                    res.status = 400;
                    res.set_content("Failed to deserialize query string", "text/plain; charset=utf-8");
                    return;
                }
                auto text = authorize(req.get_param_value("code"), req.get_param_value("state"));
                res.status = 200;
                res.set_content(text, "text/plain; charset=utf-8");
            });
            // The port was picked at start-up and is already part of the client's redirect URL, so
            // no other port can be tried when this bind fails.
            const auto& addr = m_app.auth().socket_addr;
            if (!server->bind_to_port(addr.ip, addr.port))
                return make_error(fmt::format("Could not start the sign-in callback server on {}", addr.text()));
            httplib::Server* raw = server.get();
            // Shared with the thread, which sets it when the loop ends, usually long after this
            // function has returned.
            auto ended = std::make_shared<std::atomic<bool>>(false);
            // The raw pointer stays valid because stop() joins this thread before the server it
            // moved out is destroyed.
            m_thread = std::thread([raw, ended] {
                raw->listen_after_bind();
                ended->store(true);
            });
            // stop() does nothing to a server whose loop has not started yet, and the join would
            // then wait forever: hold on until the loop runs (or has already given up).
            while (!raw->is_running() && !ended->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_server = std::move(server);
            return {};
        }

        // Moves the server and thread out under the lock, then stops and joins without it: a
        // handler may be waiting for the same mutex in claim(), and joining while holding it would
        // deadlock. A second call finds both empty and does nothing, so the exit hook and the
        // destructor can both run it.
        void stop()
        {
            std::unique_ptr<httplib::Server> server;
            std::thread thread;
            {
                std::lock_guard lock(m_mutex);
                server = std::move(m_server);
                thread = std::move(m_thread);
            }
            if (server)
                server->stop();
            if (thread.joinable())
                thread.join();
        }

    private:
        // The pending attempt when `state` is its state and no callback took it yet.
        std::optional<Attempt> claim(const std::string& state)
        {
            // The check and the mark share one lock, so of two callbacks with the same state just
            // one gets the attempt. It is marked before the exchange, so a failed exchange uses it
            // up too and the user must start again. The constant-time compare keeps its duration
            // from showing how much of the state matched.
            std::lock_guard lock(m_mutex);
            if (!m_current || m_current->used || !crypto::equal_constant_time(state, m_current->state))
                return std::nullopt;
            m_current->used = true;
            return *m_current;
        }

        // Turns a callback into the text shown in the browser. claim() returns a copy, so the
        // network calls below run without the mutex.
        std::string authorize(const std::string& code, const std::string& state)
        {
            auto attempt = claim(state);
            if (!attempt) {
                // Standard error: kestrion-host's standard output carries its line protocol.
                std::cerr << "Suspected Man in the Middle attack!" << std::endl;
                return kUnauthorizedAnswer;
            }
            // The verifier comes from the claimed attempt and not from auth(), because attempts
            // after the first have their own pair.
            auto token = exchange_code(*m_app.auth().client, code, attempt->verifier);
            if (!token)
                return kUnauthorizedAnswer;
            (void)save_token(*token);
            // Cleared before pinging is enabled, so failures counted in an earlier session do not
            // weigh on this one.
            FAILED_PINGS().store(0);
            CONTINUE_PINGING().store(true);
            (void)ping(m_app, false);
            return kAuthorizedAnswer;
        }

        AccountHost& m_app;
        std::mutex m_mutex;
        unsigned m_attempts = 0;
        std::optional<Attempt> m_current;
        std::unique_ptr<httplib::Server> m_server;
        std::thread m_thread;
    };

    // Returns the application's SignIn, creating it with its exit hook on first use. Repeated
    // sign-ins therefore share one listening server and one attempt counter.
    std::shared_ptr<SignIn> sign_in_for(AccountHost& app)
    {
        static std::mutex mutex;
        static std::map<AccountHost*, std::shared_ptr<SignIn>> sessions;
        std::lock_guard lock(mutex);
        auto& slot = sessions[&app];
        if (!slot) {
            slot = std::make_shared<SignIn>(app);
            // The server keeps answering until the application shuts down.
            app.add_exit_hook([&app] {
                // The entry leaves the map under the lock, but stop() runs after it is released,
                // so joining the server thread does not block other lookups. This pointer keeps
                // the object alive meanwhile.
                std::shared_ptr<SignIn> s;
                {
                    std::lock_guard lock(mutex);
                    auto it = sessions.find(&app);
                    if (it != sessions.end()) {
                        s = it->second;
                        sessions.erase(it);
                    }
                }
                if (s)
                    s->stop();
            });
        }
        return slot;
    }

    // Accepts a missing content type and ignores parameters, blanks and case: "Application/JSON;
    // charset=utf-8" is cut at the semicolon and lowered to "application/json".
    bool is_json_type(const std::string& content_type)
    {
        if (content_type.empty())
            return true;
        auto essence = content_type.substr(0, content_type.find(';'));
        essence.erase(std::remove_if(essence.begin(), essence.end(), [](unsigned char c) { return std::isspace(c); }),
            essence.end());
        std::transform(
            essence.begin(), essence.end(), essence.begin(), [](unsigned char c) { return std::tolower(c); });
        return essence == "application/json";
    }

    // Rejoins the words with one space between them and drops empty ones: " a  b " becomes "a b",
    // and blank input gives an empty string.
    std::string join_scopes(const std::string& scope)
    {
        std::string out, word;
        // The added space flushes the last word, which would otherwise stay behind in word.
        for (char c : scope + " ") {
            if (c == ' ') {
                if (!word.empty())
                    out += (out.empty() ? "" : " ") + word;
                word.clear();
            } else {
                word += c;
            }
        }
        return out;
    }

} // namespace

std::string build_authorize_url(const OAuthClient& client, const std::string& state, const std::string& challenge)
{
    // Only the challenge is sent now; exchange_code() later sends the verifier and repeats the
    // redirect URL, so the service can match both against this request.
    return client.auth_url + "?"
        + form_encode({ { "response_type", "code" }, { "client_id", client.client_id }, { "state", state },
            { "code_challenge", challenge }, { "code_challenge_method", "S256" },
            { "redirect_uri", client.redirect_url }, { "scope", "offline_access" } });
}

Result<Json> exchange_code(const OAuthClient& client, const std::string& code, const std::string& verifier)
{
    ServiceRequest req;
    req.url = client.token_url;
    // Id and secret are encoded one by one before joining, so a colon inside either cannot be
    // taken for the separator.
    auto basic = crypto::base64_encode(form_urlencode(client.client_id) + ":" + form_urlencode(client.client_secret));
    req.headers = { { "Accept", "application/json" }, { "Content-Type", "application/x-www-form-urlencoded" },
        { "Authorization", "Basic " + basic } };
    req.body = form_encode({ { "grant_type", "authorization_code" }, { "code", code }, { "code_verifier", verifier },
        { "redirect_uri", client.redirect_url }, { "grant_type", "authorization_code" } });
    auto res = TRY(send_service_request(req));
    if (res.status != 200)
        return make_error(fmt::format("the token endpoint answered status {}", res.status));
    if (!is_json_type(res.content_type))
        return make_error("the token endpoint answered with an unexpected content type");
    auto body = parse_json(res.body);
    if (body.is_discarded() || !body.is_object())
        return make_error("the token endpoint answered no token");
    // A JSON null counts as absent: "refresh_token": null is accepted and left out of the result,
    // while a null access_token is refused below.
    auto get = [&](const char* key) -> const Json* {
        auto it = body.find(key);
        return it == body.end() || it->is_null() ? nullptr : &*it;
    };
    const Json* access = get("access_token");
    const Json* type = get("token_type");
    const Json* expires = get("expires_in");
    const Json* refresh = get("refresh_token");
    const Json* scope = get("scope");
    // Access token and type are required; the others may be absent but must have the right type
    // when present. An expires_in of -1, 3600.5 or "3600" therefore rejects the whole answer.
    if (!access || !access->is_string() || !type || !type->is_string() || (expires && !expires->is_number_unsigned())
        || (refresh && !refresh->is_string()) || (scope && !scope->is_string()))
        return make_error("the token endpoint answered a malformed token");
    auto token_type = type->get<std::string>();
    std::transform(
        token_type.begin(), token_type.end(), token_type.begin(), [](unsigned char c) { return std::tolower(c); });
    // Built member by member, so extra members of the answer do not reach the stored token.
    Json token = Json::object();
    token["access_token"] = *access;
    token["token_type"] = token_type;
    if (expires)
        token["expires_in"] = *expires;
    if (refresh)
        token["refresh_token"] = *refresh;
    if (scope)
        token["scope"] = join_scopes(scope->get<std::string>());
    return token;
}

Result<void> open_url(const std::string& url)
{
    auto program = Settings::get().text("urlOpener");
    if (program.empty())
        return make_error("No URL opener is configured");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The opener talks to nobody: our standard streams may carry a protocol.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // Closes the inherited descriptors from 3 up in the child, so an opener that keeps running
    // does not hold the callback port open.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    // The URL is one argument with no shell in between, so the & and % in its query need no
    // quoting.
    std::vector<char*> argv { program.data(), const_cast<char*>(url.c_str()), nullptr };
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (rc != 0)
        return make_error(std::strerror(rc));
    // A reaper collects the opener whenever it ends; a launcher normally returns at once.
    auto done = std::make_shared<std::promise<int>>();
    // Caller and reaper share the promise, since the detached thread may set the status after this
    // function has timed out and returned.
    auto status = done->get_future();
    std::thread([pid, done] {
        int st = 0;
        // A signal can interrupt waitpid; repeating on EINTR keeps the child from being left as a
        // zombie.
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) { }
        done->set_value(st);
    }).detach();
    // An opener still running after the wait counts as success, as it may stay open for as long as
    // the browser does.
    if (status.wait_for(kOpenerWait) != std::future_status::ready)
        return {};
    int st = status.get();
    if (WIFEXITED(st) && WEXITSTATUS(st) != 0)
        return make_error(fmt::format("The URL opener {} exited with status {}", program, WEXITSTATUS(st)));
    if (WIFSIGNALED(st))
        return make_error(fmt::format("The URL opener {} ended by signal {}", program, WTERMSIG(st)));
    return {};
}

Result<void> authenticate(AccountHost& app)
{
    // The old token goes first, so a failed or abandoned sign-in leaves the user signed out. The
    // attempt is set before the server listens, so the earliest possible callback finds its state.
    // The browser comes last because its redirect needs the server.
    remove_token();
    auto sign_in = sign_in_for(app);
    auto attempt = sign_in->begin_attempt();
    if (auto listening = sign_in->ensure_listening(); !listening)
        return listening;
    return open_url(build_authorize_url(*app.auth().client, attempt.state, attempt.challenge));
}

} // namespace kestrion
