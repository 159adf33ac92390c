"""Shared scaffolding of the HTTP fakes: a threaded server on 127.0.0.1, a request log and
answers scripted per route.

Control endpoints (never logged):
  POST /__script  JSON {route: answer} merged into the routes
  POST /__reset   back to the default routes, empty log
  GET  /__log     the request log as a JSON array

A route is "METHOD /path", "/path" or either form ending in "*" (a prefix). An answer is
{"status": 200, "body": text, "file": path, "headers": {...}, "mode": mode, "duration": s}
where mode is "normal", "chunked", "slow", "slow_chunked" or "drop" (half the announced body,
then the connection closes).
"""
import json
import os
import re
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def parse_multipart(content_type, body):
    m = re.search(r'boundary="?([^";]+)"?', content_type or "")
    if not m:
        return None
    boundary = b"--" + m.group(1).encode()
    parts = []
    for chunk in body.split(boundary)[1:]:
        if chunk.startswith(b"--"):
            break
        chunk = chunk[2:] if chunk.startswith(b"\r\n") else chunk
        head, _, data = chunk.partition(b"\r\n\r\n")
        if data.endswith(b"\r\n"):
            data = data[:-2]
        headers = {}
        for line in head.decode("utf-8", "replace").split("\r\n"):
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        disp = headers.get("content-disposition", "")
        name = re.search(r'\bname="([^"]*)"', disp)
        filename = re.search(r'\bfilename="([^"]*)"', disp)
        parts.append({
            "name": name.group(1) if name else None,
            "filename": filename.group(1) if filename else None,
            "content_type": headers.get("content-type"),
            "data": data.decode("utf-8", "replace"),
            "size": len(data),
        })
    return parts


class Fake:
    def __init__(self, defaults):
        self.defaults = dict(defaults)
        self.routes = dict(defaults)
        self.log = []
        self.lock = threading.Lock()

    def answer_for(self, method, path):
        with self.lock:
            routes = dict(self.routes)
        for key in (method + " " + path, path):
            if key in routes:
                return routes[key]
        best = None
        for key, answer in routes.items():
            if not key.endswith("*"):
                continue
            prefix = key[:-1]
            for candidate in (method + " " + path, path):
                if candidate.startswith(prefix) and (best is None or len(prefix) > best[0]):
                    best = (len(prefix), answer)
        return best[1] if best else {"status": 404, "body": "{}"}


def read_request_body(handler):
    """The request body, chunked or with a length (no length: empty)."""
    if handler.headers.get("Transfer-Encoding", "").lower() == "chunked":
        out = b""
        while True:
            size = int(handler.rfile.readline().strip().split(b";")[0], 16)
            if size == 0:
                handler.rfile.readline()
                return out
            out += handler.rfile.read(size)
            handler.rfile.readline()
    length = int(handler.headers.get("Content-Length") or 0)
    return handler.rfile.read(length) if length else b""


class QuietHandler(BaseHTTPRequestHandler):
    """HTTP/1.1, no access log on stderr, and the request body however it was sent."""
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        return read_request_body(self)


def serve_handler(handler_class):
    """Serves on a free loopback port, announced as "PORT <n>" on stdout, until interrupted."""
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler_class)
    server.daemon_threads = True
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


def make_handler(fake):
    class Handler(QuietHandler):
        def send_json(self, value):
            data = json.dumps(value).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)

        def handle_any(self):
            body = self.read_body()
            path = self.path
            if path == "/__log":
                with fake.lock:
                    return self.send_json(list(fake.log))
            if path == "/__script":
                with fake.lock:
                    fake.routes.update(json.loads(body or b"{}"))
                return self.send_json(True)
            if path == "/__reset":
                with fake.lock:
                    fake.routes = dict(fake.defaults)
                    fake.log = []
                return self.send_json(True)
            entry = {
                "method": self.command,
                "path": path,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body.decode("utf-8", "replace"),
            }
            parts = parse_multipart(self.headers.get("Content-Type"), body)
            if parts is not None:
                entry["parts"] = parts
            with fake.lock:
                fake.log.append(entry)
            try:
                self.respond(fake.answer_for(self.command, path.split("?")[0]))
            except ConnectionError:
                # Clients may stop reading once they know the status.
                self.close_connection = True

        def respond(self, answer):
            mode = answer.get("mode", "normal")
            if "file" in answer and mode == "normal":
                return self.send_file(answer)
            if "file" in answer:
                with open(answer["file"], "rb") as f:
                    data = f.read()
            else:
                data = answer.get("body", "").encode()
            self.send_response(answer.get("status", 200))
            for name, value in answer.get("headers", {}).items():
                self.send_header(name, value)
            self.send_header("Connection", "close")
            chunked = mode in ("chunked", "slow_chunked")
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            pieces = 20
            step = max(1, (len(data) + pieces - 1) // pieces)
            delay = answer.get("duration", 2.2) / pieces if mode.startswith("slow") else 0
            if mode == "drop":
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                self.close_connection = True
                return
            for i in range(0, len(data), step):
                piece = data[i:i + step]
                if chunked:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                else:
                    self.wfile.write(piece)
                self.wfile.flush()
                if delay:
                    time.sleep(delay)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()

        def send_file(self, answer):
            # Large archives go out with sendfile: no copy through Python, no lock held.
            with open(answer["file"], "rb") as f:
                size = os.fstat(f.fileno()).st_size
                self.send_response(answer.get("status", 200))
                for name, value in answer.get("headers", {}).items():
                    self.send_header(name, value)
                self.send_header("Connection", "close")
                self.send_header("Content-Length", str(size))
                self.end_headers()
                self.wfile.flush()
                self.connection.sendfile(f)

        do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any

    return Handler


def serve(defaults):
    serve_handler(make_handler(Fake(defaults)))
