/*
 * Prepares what a sign-in needs before a browser is opened: a PKCE pair, a CSRF token, a free
 * loopback port and the OAuth client read from the settings. build_auth_state() ties them
 * together, choosing the address before the client because the redirect URL contains the port.
 */
#include "account/auth_state.hpp"

#include "support/crypto.hpp"
#include "support/settings.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrion {

PkcePair make_pkce_pair()
{
    PkcePair p;
    p.verifier = crypto::base64url_nopad(crypto::random_bytes(32));
    // The hash covers the encoded verifier text, not the 32 raw bytes, because the service hashes
    // the text it receives at the exchange. 32 bytes encode to 43 characters, the shortest
    // verifier PKCE allows.
    p.challenge = crypto::base64url_nopad(crypto::sha256(p.verifier));
    p.method = "S256";
    return p;
}

std::string make_csrf_token() { return crypto::base64url_nopad(crypto::random_bytes(16)); }

SocketAddr get_available_addr()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("cannot open a loopback socket");
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    ::close(fd);
    return SocketAddr { "127.0.0.1", ntohs(addr.sin_port) };
}

std::string url_with_path(const std::string& base, const std::string& path)
{
    auto scheme_end = base.find("://");
    auto host_start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    auto path_start = base.find_first_of("/?#", host_start);
    return (path_start == std::string::npos ? base : base.substr(0, path_start)) + path;
}

OAuthClient create_client(const std::string& redirect_url)
{
    auto& s = Settings::get();
    auto base = s.text("webServiceBaseUrl");
    return OAuthClient {
        s.text("oauthClientId"),
        s.text("oauthClientSecret"),
        url_with_path(base, "/oauth/authorize"),
        url_with_path(base, "/oauth/token"),
        redirect_url,
    };
}

std::shared_ptr<const AuthState> build_auth_state()
{
    auto pkce = std::make_shared<const PkcePair>(make_pkce_pair());
    auto addr = get_available_addr();
    auto redirect = fmt::format("http://{}/callback", addr.text());
    auto csrf = make_csrf_token();
    auto client = std::make_shared<const OAuthClient>(create_client(redirect));
    return std::make_shared<const AuthState>(AuthState { csrf, addr, pkce, client });
}

} // namespace kestrion
