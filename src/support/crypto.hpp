#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrion::crypto {

using Bytes = std::vector<std::uint8_t>;

// Secure random bytes from OpenSSL's DRBG.
Bytes random_bytes(std::size_t n);
Bytes sha256(std::string_view data);

// Standard alphabet, padded, no line breaks.
std::string base64_encode(const std::uint8_t* data, std::size_t len);
inline std::string base64_encode(const Bytes& b) { return base64_encode(b.data(), b.size()); }
inline std::string base64_encode(std::string_view s)
{
    return base64_encode(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}
// Strict standard Base64 with padding; nullopt for anything else.
std::optional<Bytes> base64_decode(std::string_view text);

// URL-safe alphabet without padding (PKCE, CSRF tokens).
std::string base64url_nopad(const Bytes& b);

// Constant-time comparison of two texts (length leaks, content does not).
bool equal_constant_time(std::string_view a, std::string_view b);

} // namespace kestrion::crypto
