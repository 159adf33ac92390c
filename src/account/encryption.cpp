/*
 * Encrypts and decrypts short texts with ChaCha20-Poly1305 and stores them as Base64. The sealed
 * form is a 12-byte nonce, the ciphertext and a 16-byte tag, and encrypt and decrypt must agree on
 * that layout. encrypt_secret and decrypt_secret wrap them with a key hashed from a setting, so
 * changing that setting or its trimming makes stored secrets undecryptable. decrypt_secret throws
 * nothing for bad input: undecodable text comes back unchanged, and a failed tag check gives the
 * empty text.
 */
#include "account/encryption.hpp"

#include "support/settings.hpp"
#include "support/utf8.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kestrion::encryption {

namespace {
    constexpr std::size_t kNonce = 12;
    constexpr std::size_t kTag = 16;

    struct CtxFree {
        void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    };
    using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

    std::string_view trim_ascii(std::string_view s)
    {
        const char* ws = " \t\n\r\f\v";
        auto b = s.find_first_not_of(ws);
        if (b == std::string_view::npos)
            return {};
        auto e = s.find_last_not_of(ws);
        return s.substr(b, e - b + 1);
    }

    // Unicode White_Space code points (what a text trim removes), as UTF-8 sequences.
    constexpr std::string_view kUnicodeSpaces[]
        = { "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
              "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
              "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80" };

    // Returns the byte length of one leading blank, or 0 when there is none, which ends the loop
    // in trim_unicode. The range from tab to carriage return covers the five ASCII control blanks.
    std::size_t space_prefix(std::string_view s)
    {
        if (!s.empty() && (s[0] == ' ' || (s[0] >= '\t' && s[0] <= '\r')))
            return 1;
        for (auto sp : kUnicodeSpaces)
            if (s.starts_with(sp))
                return sp.size();
        return 0;
    }

    std::size_t space_suffix(std::string_view s)
    {
        if (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r')))
            return 1;
        for (auto sp : kUnicodeSpaces)
            if (s.ends_with(sp))
                return sp.size();
        return 0;
    }

    std::string_view trim_unicode(std::string_view s)
    {
        // Removes one character per round, as blanks may be mixed: a space followed by a no-break
        // space takes 1 byte, then 2.
        while (auto n = space_prefix(s))
            s.remove_prefix(n);
        while (auto n = space_suffix(s))
            s.remove_suffix(n);
        return s;
    }

    // OpenSSL's block decoder as protected text relies on it: it drops trailing blanks, line ends
    // and '-', needs a multiple of four characters, reads '=' anywhere as zero bits and counts
    // three bytes per group; the padding count comes from the text's own trailing '='.
    std::optional<crypto::Bytes> decode_block(std::string_view text)
    {
        if (text.empty())
            return crypto::Bytes {};
        // EVP_DecodeBlock takes its length as an int, so a larger text is rejected before the
        // cast.
        if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2))
            return std::nullopt;
        crypto::Bytes out(text.size() / 4 * 3 + 3);
        int n = EVP_DecodeBlock(
            out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        if (n < 0)
            return std::nullopt;
        out.resize(static_cast<std::size_t>(n));
        // The decoder counts padding as data. "QUJDRA==" has two groups and yields 6 bytes;
        // removing 2 leaves the 4 bytes of "ABCD".
        std::size_t pad = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
        // The comparison keeps the unsigned subtraction from wrapping when fewer bytes were
        // decoded than there is padding.
        out.resize(out.size() > pad ? out.size() - pad : 0);
        return out;
    }
} // namespace

crypto::Bytes encrypt(std::string_view data, std::string_view key_text)
{
    if (key_text.size() != 32)
        throw std::invalid_argument("cipher key must be 32 bytes");
    // Work on a copy of the key that is wiped before returning.
    crypto::Bytes key(key_text.begin(), key_text.end());
    // A fresh nonce for each call matters because reusing one under the same key breaks this
    // cipher's secrecy and its authentication. It is not secret and travels in front of the
    // ciphertext.
    auto nonce = crypto::random_bytes(kNonce);
    // The ciphertext is as long as the plain text, so 5 bytes of data give 12 + 5 + 16 = 33.
    crypto::Bytes out(kNonce + data.size() + kTag);
    std::copy(nonce.begin(), nonce.end(), out.begin());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The chain stops at the first failing call. The tag exists only after the final step, so it
    // is fetched last and placed directly behind the ciphertext.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce.data()) == 1
        && EVP_EncryptUpdate(ctx.get(), out.data() + kNonce, &len, reinterpret_cast<const unsigned char*>(data.data()),
               static_cast<int>(data.size()))
            == 1
        && EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonce + len, &len) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTag, out.data() + kNonce + data.size()) == 1;
    // Wiped before the result is examined, so the throwing path clears the key copy too.
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok)
        throw std::runtime_error("encryption failed");
    return out;
}

std::string decrypt(const crypto::Bytes& data, std::string_view key_text)
{
    // Too short to hold even a nonce, so the bytes are treated as unencrypted text, with invalid
    // UTF-8 replaced.
    if (data.size() < kNonce)
        return utf8::lossy(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    // From 12 to 27 bytes there is no room for both nonce and tag, and the result is empty. From
    // 28 on, n is at least 0 and the subtraction below cannot wrap.
    if (key_text.size() != 32 || data.size() < kNonce + kTag)
        return {};
    crypto::Bytes key(key_text.begin(), key_text.end());
    std::size_t n = data.size() - kNonce - kTag;
    std::string plain(n, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // Copied because OpenSSL takes the tag through a non-const pointer while data is const.
    crypto::Bytes tag(data.end() - kTag, data.end());
    // DecryptUpdate releases plain text before it has been authenticated; only the final call
    // compares the tag, which therefore has to be set before it.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), data.data()) == 1
        && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, data.data() + kNonce,
               static_cast<int>(n))
            == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTag, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    // Text that failed the tag check or is not valid UTF-8 is wiped and never reaches the caller.
    if (!ok || !utf8::is_valid(plain)) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return {};
    }
    return plain;
}

crypto::Bytes get_secret_encryption_key()
{
    auto material = Settings::get().text("secretKeyMaterial");
    // SHA-256 turns material of any length into the 32 bytes the cipher requires. Trimming first
    // means a line end after the setting does not change the key.
    return crypto::sha256(trim_ascii(material));
}

std::string encrypt_secret(std::string_view secret)
{
    auto key = get_secret_encryption_key();
    auto sealed = encrypt(secret, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    OPENSSL_cleanse(key.data(), key.size());
    return crypto::base64_encode(sealed);
}

std::string decrypt_secret(std::string_view secret)
{
    try {
        // Only the decoding uses the trimmed text; the fallbacks return the secret exactly as
        // passed in. "abc" is not a multiple of four characters, so it comes back as "abc".
        auto decoded = decode_block(trim_unicode(secret));
        if (!decoded)
            return std::string(secret);
        auto key = get_secret_encryption_key();
        auto plain = decrypt(*decoded, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
        OPENSSL_cleanse(key.data(), key.size());
        return plain;
    } catch (...) {
        // Covers exceptions from the steps above, such as a failed allocation, so callers get text
        // in every case.
        return std::string(secret);
    }
}

} // namespace kestrion::encryption
