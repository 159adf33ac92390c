#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kestrion {

struct PkcePair {
    std::string challenge; // URL-safe Base64 (no padding) of SHA-256 of the verifier
    std::string method; // "S256"
    std::string verifier; // URL-safe Base64 (no padding) of 32 random bytes
};

struct SocketAddr {
    std::string ip; // "127.0.0.1"
    std::uint16_t port = 0;
    std::string text() const { return ip + ":" + std::to_string(port); }
};

struct OAuthClient {
    std::string client_id;
    std::string client_secret;
    std::string auth_url;
    std::string token_url;
    std::string redirect_url;
};

// The sign-in state built once at start-up and shared read-only.
struct AuthState {
    std::string csrf_token;
    SocketAddr socket_addr;
    std::shared_ptr<const PkcePair> pkce;
    std::shared_ptr<const OAuthClient> client;
};

PkcePair make_pkce_pair();
std::string make_csrf_token();
// Binds 127.0.0.1:0, reads back the chosen port and closes the listener.
SocketAddr get_available_addr();
// base + path, where the path replaces any path the base address has.
std::string url_with_path(const std::string& base, const std::string& path);
OAuthClient create_client(const std::string& redirect_url);

// The start-up sequence: PKCE pair, address, redirect URL, CSRF token, client.
std::shared_ptr<const AuthState> build_auth_state();

} // namespace kestrion
