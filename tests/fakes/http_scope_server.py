#!/usr/bin/python3
"""A loopback HTTP server for the HTTP service's tests: prints its port, then answers
/json (echoing the X-Token header as X-Seen), /echo (POST body back), /hop (redirect to /json),
/away (redirect out of the loopback scope), /ok/... (its own path back), /ok/hop-encoded (redirect
to /ok/%2e%2e/other) and /other. /__log lists the paths received so far. Ends when stdin closes."""
import http.server
import json
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, code, body=b"", headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/__log":
            self.send(200, json.dumps(received).encode(), [("Content-Type", "application/json")])
            return
        received.append(self.path)
        if self.path == "/ok/hop-encoded":
            self.send(302, headers=[("Location", "/ok/%2e%2e/other")])
        elif self.path.startswith("/ok/") or self.path == "/other":
            self.send(200, self.path.encode(), [("Content-Type", "text/plain")])
        elif self.path == "/json":
            self.send(200, b'{"issues":[1,2]}', [("Content-Type", "application/json"),
                                                 ("X-Seen", self.headers.get("X-Token", ""))])
        elif self.path == "/hop":
            self.send(302, headers=[("Location", "/json")])
        elif self.path == "/away":
            self.send(302, headers=[("Location", "http://localhost:1/x")])
        else:
            self.send(404)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send(200, body, [("Content-Type", "text/plain")])


received = []
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
