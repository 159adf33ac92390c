#pragma once

#include "support/crypto.hpp"

#include <string>
#include <string_view>

namespace kestrion::encryption {

// ChaCha20-Poly1305, no associated data: 12-byte random nonce, ciphertext, 16-byte tag.
crypto::Bytes encrypt(std::string_view data, std::string_view key);
// Input of 12 bytes or more: the plaintext, or empty text when the tag fails or it is not
// UTF-8. Shorter input: the bytes themselves as text, invalid UTF-8 replaced by U+FFFD.
std::string decrypt(const crypto::Bytes& data, std::string_view key);

// 32 bytes: SHA-256 of the secret-key material setting, trimmed; derived anew on each call.
crypto::Bytes get_secret_encryption_key();

// Protected text: Base64 of encrypt() under the secret key. Never fails.
std::string encrypt_secret(std::string_view secret);
// The plain secret for protected text; text that is not Base64 comes back unchanged.
std::string decrypt_secret(std::string_view secret);

} // namespace kestrion::encryption
