// kestrion-host: the bridge, services and dispatcher without GTK, speaking JSON lines.
#include "account/auth_state.hpp"
#include "bridge/assembly.hpp"
#include "bridge/router.hpp"
#include "command/command_table.hpp"
#include "support/json.hpp"
#include "support/json_text.hpp"
#include "support/runtime.hpp"

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

using namespace kestrion;

namespace {

class LineWriter final : public EventSink {
public:
    explicit LineWriter(std::FILE* out)
        : m_out(out)
    {
    }
    void write(const Json& line) { write_text(dump_json(line)); }
    void write_text(const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        std::fwrite(text.data(), 1, text.size(), m_out);
        std::fputc('\n', m_out);
        std::fflush(m_out);
    }
    void emit_all(const std::string& event, const Json& payload) override
    {
        write(Json { { "event", event }, { "payload", payload } });
    }
    bool emit_to(const std::string& window, const std::string& event, const Json& payload) override
    {
        write(Json { { "event", event }, { "payload", payload }, { "window", window } });
        return true;
    }

private:
    std::FILE* m_out;
    std::mutex m_mutex;
};

} // namespace

int main(int argc, char** argv)
{
    // The command table for checks of the interface's typed calls; nothing else starts.
    if (argc == 2 && std::string_view(argv[1]) == "--commands") {
        std::cout << describe_commands().dump(2) << "\n";
        return 0;
    }
    std::ios::sync_with_stdio(false);
    // A child that exits early must not take the host down through a write to its stdin.
    signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<Runtime> start_runtime;
    try {
        start_runtime = std::make_unique<Runtime>(std::max(2u, std::thread::hardware_concurrency()));
    } catch (const std::exception& e) {
        std::cerr << "Failed building the Runtime: " << e.what() << "\n";
        return 1;
    }
    // The protocol owns the original stdout; diagnostics that bodies print to stdout go to
    // stderr instead, so they never break the JSON lines.
    int proto_fd = dup(STDOUT_FILENO);
    std::FILE* proto = proto_fd >= 0 ? fdopen(proto_fd, "w") : nullptr;
    if (!proto) {
        std::cerr << "cannot set up the protocol stream\n";
        return 1;
    }
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // A reply of megabytes crosses a default pipe in 64 KiB turns of both processes.
    (void)fcntl(proto_fd, F_SETPIPE_SZ, 1 << 20);
    LineWriter out(proto);
    Assembly core(out, build_auth_state(), start_runtime.get());
    auto& app = core.app;
    auto& router = core.router;

    std::mutex pending_mutex;
    std::condition_variable pending_cv;
    std::size_t pending = 0;

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        // Cut one level below the router's limit: it then refuses what nests too deep, with the reason.
        auto msg = parse_json_cut(line, kMaxMessageDepth + 2);
        if (msg.is_discarded() || !msg.is_object()) {
            out.write(Json { { "id", nullptr }, { "ok", false },
                { "error", msg.is_discarded() ? "line is not JSON" : "message is not a JSON object" } });
            continue;
        }
        // The id is echoed in the reply, so it is held to the router's depth limit too; the
        // arguments are moved to the router, which judges them before anything copies them.
        Json id = msg.contains("id") ? std::move(msg["id"]) : Json(nullptr);
        if (json_deeper_than(id, kMaxMessageDepth)) {
            out.write(Json { { "id", nullptr }, { "ok", false },
                { "error", fmt::format("message refused: its id nests deeper than {} levels", kMaxMessageDepth) } });
            continue;
        }
        auto cmd_it = msg.find("cmd");
        if (cmd_it == msg.end() || !cmd_it->is_string()) {
            out.write(Json { { "id", id }, { "ok", false }, { "error", "message has no string member cmd" } });
            continue;
        }
        Json args = msg.contains("args") ? std::move(msg["args"]) : Json::object();
        std::string window
            = msg.contains("window") && msg["window"].is_string() ? msg["window"].get<std::string>() : "main";
        {
            std::lock_guard lock(pending_mutex);
            ++pending;
        }
        router.route(
            cmd_it->get<std::string>(), std::move(args), window, [&, id](bool ok, Json value, std::string_view kind) {
                Json reply { { "id", id }, { "ok", ok } };
                if (!ok && !kind.empty())
                    reply["kind"] = std::string(kind);
                auto raw = json_text::raw_text(value);
                if (raw || value.is_string()) {
                    // Already JSON text, or a string (a history is megabytes of one): spliced in as the
                    // last member, the string escaped in runs rather than by the library's writer.
                    auto text = dump_json(reply);
                    text.pop_back();
                    text += ok ? ",\"value\":" : ",\"error\":";
                    if (!raw)
                        text.reserve(text.size() + value.get_ref<const std::string&>().size() * 9 / 8 + 4);
                    if (raw)
                        text.append(json_text::text_of(*raw));
                    else
                        json_text::append_string(text, value.get_ref<const std::string&>());
                    text += '}';
                    out.write_text(text);
                } else {
                    reply[ok ? "value" : "error"] = std::move(value);
                    out.write(reply);
                }
                std::lock_guard lock(pending_mutex);
                --pending;
                pending_cv.notify_all();
            });
    }
    {
        std::unique_lock lock(pending_mutex);
        pending_cv.wait(lock, [&] { return pending == 0; });
    }
    app.shutdown();
    std::fflush(proto);
    std::fflush(stdout);
    // Background servers (the sign-in callback) may still hold threads; end without joining them.
    _exit(0);
}
