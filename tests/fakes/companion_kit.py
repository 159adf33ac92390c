#!/usr/bin/python3
"""Test kit around the fake companion program (companion.py).

As a module: build_archives, store_routes, script_store, script_versions, version_reply,
write_scenario, read_fake_log, read_store_log.

As a program (the end-to-end tests use it):
  companion_kit.py archives --dir DIR --versions JSON [--os linux] [--pad BYTES]
      builds the four archives as the store serves them; prints {program: {"route", "file"}}
  companion_kit.py prepare --dir DIR --store URL --service URL --versions JSON
                           [--mode normal|slow|...] [--duration S] [--pad BYTES]
      builds the archives, scripts package_store.py to serve them and web_service.py to name
      those versions; prints the archives as above
  companion_kit.py log FILE     the fake's log as a JSON array

--versions maps each program to its version ("cli", "recorder", "qzp-vector-db",
"kestrion-agent"); null for the agent leaves its version out of the reply and the address.
"""
import argparse
import json
import os
import sys
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_zip  # noqa: E402

PROGRAMS = ["recorder", "cli", "qzp-vector-db", "kestrion-agent"]
# program: (file inside the archive, archive name, extra folder, entry method)
LAYOUT = {
    "cli": ("KE", "Kestrion.zip", None, "zstd"),
    "recorder": ("qzp-recorder", "Kestrion.zip", None, "deflate"),
    "qzp-vector-db": ("qzp-vector-db", "Kestrion.zip", "_internal", "zstd"),
    "kestrion-agent": ("kestrion-agent", "Kestrion-Agent.zip", ".kestrion-agent-internal", "deflate"),
}


def program_text(version):
    with open(os.path.join(HERE, "companion.py"), encoding="utf-8") as f:
        text = f.read()
    marker = "BUILT_VERSION = None"
    assert marker in text
    return text.replace(marker, "BUILT_VERSION = %r" % (version,), 1)


def route_of(os_name, program, version):
    parts = ["", os_name, program] + ([version] if version else []) + [LAYOUT[program][1]]
    return "/".join(parts)


def build_archive(path, program, version, pad=0):
    source, _, extra, method = LAYOUT[program]
    entries = [{"name": source, "data": program_text(version), "mode": 0o755, "method": method}]
    if extra:
        entries.append({"name": extra, "type": "dir"})
        entries.append({"name": extra + "/VERSION", "data": str(version), "method": "deflate"})
    if pad:
        # Incompressible bytes, stored, so the archive's size is what the download moves.
        folder = extra or ".%s-assets" % program
        entries.append({"name": folder + "/payload.bin", "data": os.urandom(pad), "method": "stored"})
    os.makedirs(os.path.dirname(path), exist_ok=True)
    make_zip.write_zip(path, entries)


def build_archives(out_dir, versions, os_name="linux", pad=0, programs=None):
    """Builds the archives of the given versions; {program: {"route", "file"}}."""
    out = {}
    for program in programs or PROGRAMS:
        version = versions.get(program)
        route = route_of(os_name, program, version)
        file = os.path.join(out_dir, route.lstrip("/"))
        if not os.path.exists(file) or pad:
            build_archive(file, program, version, pad)
        out[program] = {"route": route, "file": file}
    return out


def store_routes(archives, mode="normal", duration=None):
    routes = {}
    for entry in archives.values():
        answer = {"file": entry["file"], "mode": mode}
        if duration is not None:
            answer["duration"] = duration
        routes["GET " + entry["route"]] = answer
    return routes


def post_json(url, value):
    req = urllib.request.Request(url, data=json.dumps(value).encode(), method="POST", headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read() or b"null")


def get_json(url):
    with urllib.request.urlopen(url, timeout=10) as r:
        return json.loads(r.read())


def script_store(store_url, routes):
    return post_json(store_url.rstrip("/") + "/__script", routes)


def version_reply(versions):
    reply = {}
    for program in PROGRAMS:
        if program in versions:
            v = versions[program]
            reply[program] = {} if v is None else {"version": v}
    return reply


def script_versions(service_url, versions):
    return post_json(service_url.rstrip("/") + "/__script", {"dependency_versions": version_reply(versions)})


def write_scenario(path, scenario):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(scenario, f)
    os.replace(tmp, path)


def read_fake_log(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def read_store_log(store_url):
    return get_json(store_url.rstrip("/") + "/__log")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("command", choices=["archives", "prepare", "log"])
    ap.add_argument("file", nargs="?")
    ap.add_argument("--dir")
    ap.add_argument("--store")
    ap.add_argument("--service")
    ap.add_argument("--versions", default="{}")
    ap.add_argument("--os", default="linux")
    ap.add_argument("--mode", default="normal")
    ap.add_argument("--duration", type=float)
    ap.add_argument("--pad", type=int, default=0)
    a = ap.parse_args()
    if a.command == "log":
        json.dump(read_fake_log(a.file), sys.stdout)
        return
    versions = json.loads(a.versions)
    archives = build_archives(a.dir, versions, a.os, a.pad)
    if a.command == "prepare":
        script_store(a.store, store_routes(archives, a.mode, a.duration))
        script_versions(a.service, versions)
    json.dump(archives, sys.stdout)


if __name__ == "__main__":
    main()
