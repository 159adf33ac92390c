/*
 * Binds command names to the session, token and secret functions, converting arguments and results
 * to and from JSON. The handlers capture nothing and take the application from the call context,
 * so they keep no state between calls.
 */
#include "account/auth.hpp"
#include "account/encryption.hpp"
#include "account/session.hpp"
#include "account/token_file.hpp"
#include "command/registry.hpp"

namespace kestrion {

void register_session_bodies(BodyRegistry& r)
{
    // Reading has no error path: a token that cannot be read arrives as {}.
    r.add("read_token", [](const Args&, const CallContext&) -> Result<Json> { return read_token(); });
    r.add("save_token", [](const Args& args, const CallContext&) -> Result<Json> {
        if (auto saved = save_token(args.json("token")); !saved)
            return make_error(saved.error());
        return Json(nullptr);
    });
    r.add("encrypt_secret", [](const Args& args, const CallContext&) -> Result<Json> {
        return Json(encryption::encrypt_secret(args.text("secret")));
    });
    r.add("decrypt_secret", [](const Args& args, const CallContext&) -> Result<Json> {
        return Json(encryption::decrypt_secret(args.text("secret")));
    });
    r.add("authenticate", [](const Args&, const CallContext& ctx) -> Result<Json> {
        if (auto started = authenticate(ctx.app); !started)
            return make_error(started.error());
        return Json(nullptr);
    });
    // A rejected or unreachable session is still a successful command; the caller must compare the
    // returned text to learn the outcome.
    r.add("ping", [](const Args& args, const CallContext& ctx) -> Result<Json> {
        return Json(ping(ctx.app, args.flag("allowRetry")));
    });
    r.add("log_out", [](const Args&, const CallContext& ctx) -> Result<Json> {
        log_out(ctx.app);
        return Json(nullptr);
    });
}

} // namespace kestrion
