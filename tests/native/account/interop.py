#!/usr/bin/python3
"""Independent implementation of the token file and protected text, for interop tests.

  interop.py protect MATERIAL SECRET      -> protected text of SECRET
  interop.py open MATERIAL TEXT           -> the secret inside TEXT
  interop.py machine-key HMAC_KEY         -> the machine key of this host
  interop.py seal-token PATH HMAC_KEY     -> seals standard input into the token file PATH
  interop.py open-token PATH HMAC_KEY     -> the plaintext of the token file PATH
"""

import base64
import os
import pwd
import socket
import sys

from cryptography.hazmat.primitives import hashes, hmac
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305


def secret_key(material):
    h = hashes.Hash(hashes.SHA256())
    h.update(material.strip().encode())
    return h.finalize()


def read_lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().split("\n")
    except OSError:
        return []


def release_value(lines, key):
    for line in lines:
        if line.startswith(key):
            return line[len(key):].replace('"', "")
    return None


def host_facts():
    id_path = "/var/lib/dbus/machine-id" if os.path.exists("/var/lib/dbus/machine-id") else "/etc/machine-id"
    with open(id_path, "rb") as f:
        machine_id = f.read()
    cpu = read_lines("/proc/cpuinfo")
    vendor = ""
    for line in cpu:
        if line.startswith("vendor_id"):
            vendor = line.rsplit(":", 1)[1].strip() if ":" in line else ""
            break
    cores, block = set(), {}
    for line in cpu + [""]:
        if not line.strip():
            if "physical id" in block and "core id" in block:
                cores.add(("core", block["physical id"], block["core id"]))
            elif "processor" in block:
                cores.add(("processor", block["processor"]))
            block = {}
            continue
        for key in ("processor", "physical id", "core id"):
            if line.startswith(key) and ":" in line:
                block[key] = line.split(":", 1)[1].strip()
    osr, lsb = read_lines("/etc/os-release"), read_lines("/etc/lsb-release")
    version = release_value(osr, "VERSION_ID=")
    version = version if version is not None else (release_value(lsb, "DISTRIB_RELEASE=") or "")
    name = release_value(osr, "NAME=")
    name = name if name is not None else (release_value(lsb, "DISTRIB_ID=") or "")
    text = vendor + socket.gethostname() + pwd.getpwuid(os.geteuid()).pw_name + str(len(cores)) \
        + f"Linux {version} {name}"
    return machine_id + text.encode()


def machine_key(hmac_key):
    h = hmac.HMAC(hmac_key.encode(), hashes.MD5())
    h.update(host_facts())
    return h.finalize().hex()


def seal(key, data):
    nonce = os.urandom(12)
    return nonce + ChaCha20Poly1305(key).encrypt(nonce, data, None)


def unseal(key, data):
    return ChaCha20Poly1305(key).decrypt(data[:12], data[12:], None)


def main(argv):
    cmd = argv[1]
    if cmd == "protect":
        sys.stdout.write(base64.b64encode(seal(secret_key(argv[2]), argv[3].encode())).decode())
    elif cmd == "open":
        sys.stdout.write(unseal(secret_key(argv[2]), base64.b64decode(argv[3], validate=True)).decode())
    elif cmd == "machine-key":
        sys.stdout.write(machine_key(argv[2]))
    elif cmd == "seal-token":
        with open(argv[2], "wb") as f:
            f.write(seal(machine_key(argv[3]).encode(), sys.stdin.buffer.read()))
    elif cmd == "open-token":
        with open(argv[2], "rb") as f:
            sys.stdout.write(unseal(machine_key(argv[3]).encode(), f.read()).decode())
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
