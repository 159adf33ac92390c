/*
 * Thin wrappers around OpenSSL for random bytes, SHA-256, Base64 and comparison. They size the
 * buffers, turn OpenSSL's return codes into exceptions, empty optionals or plain values, and add
 * the input checks that its block decoder leaves out. The URL-safe form is derived from the
 * standard encoding.
 */
#include "support/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace kestrion::crypto {

Bytes random_bytes(std::size_t n)
{
    Bytes out(n);
    // Throws rather than hand out the zero-filled buffer as if it were random.
    if (n && RAND_bytes(out.data(), static_cast<int>(n)) != 1)
        throw std::runtime_error("secure random source failed");
    return out;
}

Bytes sha256(std::string_view data)
{
    Bytes out(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data());
    return out;
}

std::string base64_encode(const std::uint8_t* data, std::size_t len)
{
    // Each started group of 3 bytes takes 4 characters: 1 byte gives 4, 4 bytes give 8. The
    // encoder also writes a closing zero byte, which falls on the string's own terminator.
    std::string out(4 * ((len + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(len));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

std::optional<Bytes> base64_decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        // Padding may stand only in the last two places and must run to the end: "QQ==" passes,
        // "QQ=A" and "Q=Q=" do not.
        bool pad = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
        if (!alpha && !pad)
            return std::nullopt;
    }
    Bytes out(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(
        out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes; drop them.
    std::size_t pad = 0;
    if (!text.empty() && text.back() == '=')
        ++pad;
    if (text.size() >= 2 && text[text.size() - 2] == '=')
        ++pad;
    // For "QQ==" the decoder reports 3 bytes; less 2 for padding, the single byte 0x41 remains.
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

std::string base64url_nopad(const Bytes& b)
{
    auto s = base64_encode(b);
    // 32 bytes encode to 44 characters with one "=", so 43 are left.
    while (!s.empty() && s.back() == '=')
        s.pop_back();
    for (auto& c : s) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return s;
}

bool equal_constant_time(std::string_view a, std::string_view b)
{
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths have to match
    // first.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace kestrion::crypto
