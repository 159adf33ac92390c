#!/usr/bin/python3
"""Independent implementation of OpenSSL's "enc" form (AES-256-CBC, EVP_BytesToKey with MD5,
"Salted__" + salt + ciphertext in Base64), for interop tests of the debug log.

  openssl_enc.py encrypt PASSPHRASE   JSON list of texts on standard input -> JSON list of lines
  openssl_enc.py decrypt PASSPHRASE   JSON list of lines on standard input -> JSON list of texts
"""

import base64
import json
import os
import sys

from cryptography.hazmat.primitives import hashes, padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def bytes_to_key(passphrase, salt):
    out, prev = b"", b""
    while len(out) < 48:
        h = hashes.Hash(hashes.MD5())
        h.update(prev + passphrase + salt)
        prev = h.finalize()
        out += prev
    return out[:32], out[32:48]


def encrypt(text, passphrase):
    salt = os.urandom(8)
    key, iv = bytes_to_key(passphrase, salt)
    padder = padding.PKCS7(128).padder()
    data = padder.update(text.encode()) + padder.finalize()
    enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return base64.b64encode(b"Salted__" + salt + enc.update(data) + enc.finalize()).decode()


def decrypt(line, passphrase):
    raw = base64.b64decode(line)
    assert raw[:8] == b"Salted__"
    key, iv = bytes_to_key(passphrase, raw[8:16])
    dec = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
    data = dec.update(raw[16:]) + dec.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    return (unpadder.update(data) + unpadder.finalize()).decode()


def main():
    mode, passphrase = sys.argv[1], sys.argv[2].encode()
    lines = json.load(sys.stdin)
    if mode == "encrypt":
        json.dump([encrypt(t, passphrase) for t in lines], sys.stdout)
    else:
        json.dump([decrypt(t, passphrase) for t in lines], sys.stdout)


if __name__ == "__main__":
    main()
