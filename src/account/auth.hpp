#pragma once

#include "account/auth_state.hpp"
#include "support/expected.hpp"
#include "support/json.hpp"

#include <string>

namespace kestrion {

class AccountHost;

inline constexpr const char* kAuthorizedAnswer = "Authorized! open app to continue.";
inline constexpr const char* kUnauthorizedAnswer = "un_authorized";

// The client's authorize URL with response type, client id, state, S256 challenge, redirect
// URL and scope "offline_access", form-encoded in that order.
std::string build_authorize_url(const OAuthClient& client, const std::string& state, const std::string& challenge);

// Exchanges an authorization code; on success the token to store, members in the order
// access_token, token_type (lower case), expires_in, refresh_token, scope.
Result<Json> exchange_code(const OAuthClient& client, const std::string& code, const std::string& verifier);

// Signs out, starts a new sign-in attempt, makes sure the loopback callback server listens
// and opens the authorize URL with the URL opener setting. Fails when the server cannot
// listen or the opener cannot be run.
Result<void> authenticate(AccountHost& app);

// Runs the URL opener setting as [program, url] and waits a while for it to hand over.
Result<void> open_url(const std::string& url);

} // namespace kestrion
