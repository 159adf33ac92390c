#include "account/encryption.hpp"

#include "support/settings.hpp"
#include "support/utf8.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace kestrion::encryption {

namespace {
constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

std::string_view trim(std::string_view s)
{
    const char* ws = " \t\n\r\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos)
        return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}
} // namespace

crypto::Bytes encrypt(std::string_view data, std::string_view key_text)
{
    if (key_text.size() != 32)
        throw std::invalid_argument("cipher key must be 32 bytes");
    // Work on a copy of the key that is wiped before returning.
    crypto::Bytes key(key_text.begin(), key_text.end());
    auto nonce = crypto::random_bytes(kNonce);
    crypto::Bytes out(kNonce + data.size() + kTag);
    std::copy(nonce.begin(), nonce.end(), out.begin());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce.data()) == 1
        && EVP_EncryptUpdate(ctx.get(), out.data() + kNonce, &len,
               reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()))
            == 1
        && EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonce + len, &len) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTag, out.data() + kNonce + data.size()) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok)
        throw std::runtime_error("encryption failed");
    return out;
}

std::string decrypt(const crypto::Bytes& data, std::string_view key_text)
{
    if (data.size() < kNonce)
        return utf8::lossy(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (key_text.size() != 32 || data.size() < kNonce + kTag)
        return {};
    crypto::Bytes key(key_text.begin(), key_text.end());
    std::size_t n = data.size() - kNonce - kTag;
    std::string plain(n, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    crypto::Bytes tag(data.end() - kTag, data.end());
    bool ok = ctx
        && EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), data.data()) == 1
        && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, data.data() + kNonce,
               static_cast<int>(n))
            == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTag, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok || !utf8::is_valid(plain)) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return {};
    }
    return plain;
}

crypto::Bytes get_secret_encryption_key()
{
    auto material = Settings::get().text("secretKeyMaterial");
    return crypto::sha256(trim(material));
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
        auto trimmed = trim(secret);
        auto decoded = crypto::base64_decode(trimmed);
        if (!decoded)
            return std::string(secret);
        auto key = get_secret_encryption_key();
        auto plain = decrypt(*decoded, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
        OPENSSL_cleanse(key.data(), key.size());
        return plain;
    } catch (...) {
        return std::string(secret);
    }
}

} // namespace kestrion::encryption
