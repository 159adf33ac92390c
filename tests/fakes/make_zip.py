"""Writes a zip archive from a JSON description on stdin:
{"entries": [{"name", "data", "mode", "method": stored|deflate|bzip2|zstd,
              "type": file|dir|symlink}]}
Written by hand so that any entry name (also "../x" or "/abs") and the zstd method (93),
which Python's zipfile cannot write, can be used. zstd data comes from the zstd program."""
import bz2
import json
import stat
import struct
import subprocess
import sys
import zlib

METHODS = {"stored": 0, "deflate": 8, "bzip2": 12, "zstd": 93}


def compress(method, data):
    if method == "stored":
        return data
    if method == "deflate":
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        return c.compress(data) + c.flush()
    if method == "bzip2":
        return bz2.compress(data)
    if method == "zstd":
        return subprocess.run(["zstd", "-q", "-c"], input=data, stdout=subprocess.PIPE, check=True).stdout
    raise ValueError(method)


def main(out_path):
    write_zip(out_path, json.load(sys.stdin)["entries"])


def write_zip(out_path, entries):
    """Writes the entries (as in the JSON form; "data" may also be bytes)."""
    local = b""
    central = b""
    for e in entries:
        kind = e.get("type", "file")
        name = e["name"] + ("/" if kind == "dir" and not e["name"].endswith("/") else "")
        raw = e.get("data", "")
        raw = raw if isinstance(raw, bytes) else raw.encode()
        method = e.get("method", "stored") if kind == "file" else "stored"
        mode = e.get("mode", 0o755 if kind == "dir" else 0o644)
        ftype = {"file": stat.S_IFREG, "dir": stat.S_IFDIR, "symlink": stat.S_IFLNK}[kind]
        packed = compress(method, raw)
        crc = zlib.crc32(raw) & 0xFFFFFFFF
        fname = name.encode()
        version = 63 if method == "zstd" else (46 if method == "bzip2" else 20)
        header = struct.pack("<IHHHHHIIIHH", 0x04034B50, version, 0, METHODS[method], 0, 0x21,
                             crc, len(packed), len(raw), len(fname), 0)
        offset = len(local)
        local += header + fname + packed
        external = ((ftype | mode) << 16) | (0x10 if kind == "dir" else 0)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | version, version, 0,
                               METHODS[method], 0, 0x21, crc, len(packed), len(raw), len(fname),
                               0, 0, 0, 0, external, offset) + fname
    count = len(entries)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(local), 0)
    with open(out_path, "wb") as f:
        f.write(local + central + end)


if __name__ == "__main__":
    main(sys.argv[1])
