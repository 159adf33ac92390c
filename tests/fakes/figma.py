#!/usr/bin/python3
"""Figma REST API (version 1) stand-in: files, rendered images and the pictures themselves.

Start: /usr/bin/python3 figma.py  -> "PORT <n>" on stdout (fakehttp).
Besides the routes of fakehttp, POST /__script takes these members:
  "__token":  text                 the bearer token every /v1 request must carry (else 403
                                   {"status": 403, "err": "Invalid token"})
  "__files":  {file key: file}     GET /v1/files/<key>[?ids=...] answers the file (a "document"
                                   with pages as children); unknown key: 404 {"err": "Not found"}
  "__images": {file key: {node id: address}}  GET /v1/images/<key>?ids=<id,...> answers
                                   {"err": null, "images": {id: address}}; without an entry a
                                   node of the file renders at /render/<key>/<id>.png here
GET /render/* answers a small PNG. Every answer carries CORS headers for any origin, and
OPTIONS answers the preflight.
"""
import json
import struct
import zlib
from urllib.parse import parse_qs, quote, unquote, urlsplit

import fakehttp

def make_png(width=320, height=200):
    """A small framed picture, so that a rendered node looks like one on screen."""
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            edge = x < 8 or y < 8 or x >= width - 8 or y >= height - 8
            bar = 30 <= y < 60 and 30 <= x < width - 30
            row += bytes((40, 120, 220) if edge else (230, 230, 235) if bar else (250, 250, 252))
        rows.append(bytes(row))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows))) + \
        chunk(b"IEND", b"")


PNG = make_png()

DEFAULTS = {"__token": "figma-token", "__files": {}, "__images": {}}
CORS = {"Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "Authorization, Content-Type",
        "Access-Control-Allow-Methods": "GET, OPTIONS"}


def ids_in(node):
    yield node.get("id")
    for child in node.get("children") or []:
        yield from ids_in(child)


def main():
    fake = fakehttp.Fake(DEFAULTS)
    base = fakehttp.make_handler(fake)

    class Handler(base):
        def do_OPTIONS(self):
            self.send_response(204)
            for k, v in CORS.items():
                self.send_header(k, v)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def json_answer(self, status, value):
            return super().respond({"status": status, "body": json.dumps(value),
                                    "headers": {**CORS, "Content-Type": "application/json"}})

        def respond(self, answer):
            url = urlsplit(self.path)
            if self.command == "GET" and url.path.startswith("/render/"):
                return self.send_png()
            if self.command == "GET" and url.path.startswith("/v1/"):
                return self.respond_api(url)
            return super().respond(answer)

        def send_png(self):
            self.send_response(200)
            for k, v in CORS.items():
                self.send_header(k, v)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", str(len(PNG)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(PNG)

        def respond_api(self, url):
            with fake.lock:
                routes = json.loads(json.dumps(fake.routes))
            if self.headers.get("Authorization", "") != "Bearer " + routes.get("__token", ""):
                return self.json_answer(403, {"status": 403, "err": "Invalid token"})
            parts = url.path.split("/")
            kind, key = (parts[2], unquote(parts[3])) if len(parts) == 4 else ("", "")
            file = routes.get("__files", {}).get(key)
            if kind not in ("files", "images") or file is None:
                return self.json_answer(404, {"status": 404, "err": "Not found"})
            if kind == "files":
                return self.json_answer(200, file)
            wanted = [i for i in (parse_qs(url.query).get("ids", [""])[0]).split(",") if i]
            known = set(ids_in(file.get("document") or {}))
            scripted = routes.get("__images", {}).get(key, {})
            host = self.headers.get("Host", "127.0.0.1")
            images = {i: scripted.get(i, f"http://{host}/render/{quote(key, safe='')}/{quote(i, safe='')}.png"
                                      if i in known else None) for i in wanted}
            return self.json_answer(200, {"err": None, "images": images})

    fakehttp.serve_handler(Handler)


if __name__ == "__main__":
    main()
