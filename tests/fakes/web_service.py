#!/usr/bin/python3
"""Fake of the product's web service for tests (Python 3 standard library only).

Start:  /usr/bin/python3 web_service.py [--port N] [--client-id ID] [--client-secret SECRET]
        It listens on 127.0.0.1 (port 0 picks a free one) and prints one line
        "listening on 127.0.0.1:<port>" on standard output once it accepts connections.

Service endpoints
  GET  /oauth/authorize   checks response_type=code, client_id, code_challenge_method=S256,
                          keeps state and code_challenge, then answers 302 to redirect_uri with
                          code and state. Script "authorize" changes it (see below).
  POST /oauth/token       grant_type=authorization_code (form body): HTTP Basic client auth,
                          single-use code, redirect_uri equal to the authorize one, S256 check
                          of code_verifier. grant_type=refresh_token (query string): client_id
                          and client_secret, the current refresh token; every refresh rotates
                          both tokens and retires the old ones.
  POST /oauth/ping        200 {"user": <script "user">} for a current access token, else 401.
  POST /oauth/projects, /oauth/integrations, /oauth/connections/<id>  -> script lists
  POST /oauth/project/create, /oauth/project/update  -> kept in the projects list, answer 200
  GET  /oauth/connection/<id>  -> script "connection_details"[id] or 404
  GET  /s3/dependency_version  -> script "dependency_versions"
  POST /create_ai_log     (signed in) 200 {"ok": true}; the body is in the log like any request
  POST /oauth/image_to_base64 {image_url}  (signed in) 200 {"base64_image": ...}: the script
                          "image_base64"[url], else the picture fetched when the address is on
                          127.0.0.1 (other fakes), else 404 {"message"}
  GET  /jira_ai_generation/fetch_configuration  (signed in) script "jira_connections"
  POST /jira_ai_generation/fetch_issue {jira_url, issue_id, includeChildren, email,
                          connection_id}  (signed in) 200 {issue_id: issue}: the script
                          "jira_issues"[issue_id] for a known connection with that jira_url and
                          email, else {issue_id: {"error": "not_found", "message": ...}}
  POST /jira_ai_generation/fetch_bulk_attachments {attachment_urls, email, connection_id}
                          (signed in) 200 {success, encoded_contents, content_types} from the
                          script "jira_attachments"[url] = {"content_type", "base64"}
  POST /feedback          (signed in) 200 {"ok": true}
  OPTIONS *               CORS preflight; every answer carries CORS headers for the origin
                          kestrion://localhost.

Control endpoints
  GET  /__log     JSON list of every request so far except /__ ones: {method, path, query
                  (pairs), headers (object, lower-case names), body (text)}.
  POST /__log/clear   empties the log.
  GET  /__state   {"codes", "access_tokens", "refresh_tokens"} currently valid.
  POST /__reset   back to the start state (script, tokens, log).
  POST /__script  JSON object merged into the script. Keys:
    "user": object            the ping answer's user (default {"id": 1, "email": ...})
    "token_type": text        token_type of token answers (default "Bearer")
    "token_members": [names]  members and their order in code-grant answers (default
                              access_token, token_type, expires_in, refresh_token, scope)
    "authorize": "redirect" | "wrong_state" | "no_code" | "no_state"
    "token": [answer, ...]    queued answers for /oauth/token, one per request, then normal
    "ping":  [answer, ...]    queued answers for /oauth/ping, one per request, then normal
    "routes": {"METHOD /path": answer}  fixed answer for any other endpoint
    "projects", "integrations", "connections" ({id: list}), "connection_details" ({id: obj}),
    "dependency_versions": JSON values returned by those endpoints
    "image_base64": {url: text}, "jira_connections": [...], "jira_issues": {id: issue},
    "jira_attachments": {url: {"content_type", "base64"}}  feature material (see above)
    "access_tokens": [text]   extra access tokens that ping accepts
    "refresh_tokens": [text]  extra refresh tokens that the refresh grant accepts
  An answer is {"status": N, "body": JSON value or text, "content_type": text,
  "hang": seconds (sleep before answering)}.
"""

import argparse
import base64
import hashlib
import json
import secrets
import sys
import threading
import time
import urllib.parse
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ORIGIN = "kestrion://localhost"
DEFAULT_SCRIPT = {
    "user": {"id": 1, "email": "tester@example.com", "name": "Test User"},
    "token_type": "Bearer",
    "token_members": ["access_token", "token_type", "expires_in", "refresh_token", "scope"],
    "authorize": "redirect",
    "token": [],
    "ping": [],
    "routes": {},
    "projects": [],
    "integrations": [],
    "connections": {},
    "connection_details": {},
    "dependency_versions": [],
    "image_base64": {},
    "jira_connections": [],
    "jira_issues": {},
    "jira_attachments": {},
    "access_tokens": [],
    "refresh_tokens": [],
}


class State:
    def __init__(self, client_id, client_secret):
        self.client_id = client_id
        self.client_secret = client_secret
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.script = json.loads(json.dumps(DEFAULT_SCRIPT))
        self.codes = {}  # code -> {challenge, redirect_uri}
        self.access = set()
        self.refresh = set()
        self.log = []


def b64url_nopad(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None

    def log_message(self, fmt, *args):
        pass

    # -- plumbing ---------------------------------------------------------------------
    def _read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n).decode("utf-8", "replace") if n else ""

    def _send(self, status, body=None, content_type="application/json", headers=None):
        if isinstance(body, (dict, list)) or (body is not None and not isinstance(body, str)):
            data = json.dumps(body).encode()
        else:
            data = (body or "").encode()
        self.send_response(status)
        self.send_header("Access-Control-Allow-Origin", ORIGIN)
        self.send_header("Access-Control-Allow-Credentials", "true")
        if content_type:
            self.send_header("Content-Type", content_type)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _answer(self, answer):
        if answer.get("hang"):
            time.sleep(float(answer["hang"]))
        body = answer.get("body")
        ctype = answer.get("content_type", "application/json" if not isinstance(body, str) else "text/plain")
        self._send(int(answer.get("status", 200)), body, ctype or None)

    def _queued(self, key):
        with self.state.lock:
            queue = self.state.script.get(key) or []
            if queue:
                return queue.pop(0)
        return None

    def _bearer(self):
        auth = self.headers.get("Authorization", "")
        return auth[7:] if auth.startswith("Bearer ") else None

    def _handle(self, method):
        st = self.state
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        query = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
        body = self._read_body() if method in ("POST", "PUT", "DELETE") else ""
        if not path.startswith("/__"):
            with st.lock:
                st.log.append({"method": method, "path": path, "query": query,
                               "headers": {k.lower(): v for k, v in self.headers.items()}, "body": body})
        if method == "OPTIONS":
            return self._send(204, None, None, {
                "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE, OPTIONS",
                "Access-Control-Allow-Headers": self.headers.get("Access-Control-Request-Headers", "*"),
                "Access-Control-Max-Age": "600"})
        route = getattr(self, "route_" + method.lower(), None)
        return route(path, query, body) if route else self._send(405, {"message": "method not allowed"})

    def do_GET(self):
        self._handle("GET")

    def do_POST(self):
        self._handle("POST")

    def do_PUT(self):
        self._handle("PUT")

    def do_DELETE(self):
        self._handle("DELETE")

    def do_OPTIONS(self):
        self._handle("OPTIONS")

    # -- routes -----------------------------------------------------------------------
    def _fixed(self, method, path):
        with self.state.lock:
            return self.state.script["routes"].get(f"{method} {path}")

    def route_get(self, path, query, body):
        st = self.state
        if path == "/__log":
            with st.lock:
                return self._send(200, st.log)
        if path == "/__state":
            with st.lock:
                return self._send(200, {"codes": sorted(st.codes), "access_tokens": sorted(st.access),
                                        "refresh_tokens": sorted(st.refresh)})
        fixed = self._fixed("GET", path)
        if fixed is not None:
            return self._answer(fixed)
        if path == "/oauth/authorize":
            return self.authorize(dict(query))
        if path == "/s3/dependency_version":
            with st.lock:
                return self._send(200, st.script["dependency_versions"])
        if path == "/jira_ai_generation/fetch_configuration":
            if not self._authorized():
                return self._send(401, {"message": "Unauthorized"})
            with st.lock:
                return self._send(200, st.script["jira_connections"])
        if path.startswith("/oauth/connection/"):
            key = urllib.parse.unquote(path.rsplit("/", 1)[1])
            with st.lock:
                found = st.script["connection_details"].get(key)
            return self._send(200, found) if found is not None else self._send(404, {"message": "not found"})
        return self._send(404, {"message": "not found"})

    def route_post(self, path, query, body):
        st = self.state
        if path == "/__script":
            update = json.loads(body or "{}")
            with st.lock:
                st.script.update(update)
            return self._send(200, {"ok": True})
        if path == "/__reset":
            with st.lock:
                st.reset()
            return self._send(200, {"ok": True})
        if path == "/__log/clear":
            with st.lock:
                st.log = []
            return self._send(200, {"ok": True})
        fixed = self._fixed("POST", path)
        if fixed is not None:
            return self._answer(fixed)
        if path == "/oauth/token":
            return self.token(dict(query), body)
        if path == "/oauth/ping":
            return self.ping()
        if not self._authorized():
            return self._send(401, {"message": "Unauthorized"})
        with st.lock:
            if path == "/oauth/projects":
                return self._send(200, st.script["projects"])
            if path in ("/oauth/project/create", "/oauth/project/update"):
                project = (json.loads(body or "{}") or {}).get("project") or {}
                items = [p for p in st.script["projects"]
                         if p.get("project_uniq_id") != project.get("project_uniq_id")]
                st.script["projects"] = items + [project]
                return self._send(200, {"project": project})
            if path == "/oauth/integrations":
                return self._send(200, st.script["integrations"])
            if path.startswith("/oauth/connections/"):
                return self._send(200, st.script["connections"].get(path.rsplit("/", 1)[1], []))
            if path in ("/create_ai_log", "/feedback"):
                return self._send(200, {"ok": True})
            request = json.loads(body or "{}") if body.strip().startswith("{") else {}
            if path == "/jira_ai_generation/fetch_issue":
                return self._send(200, self.jira_issue(request))
            if path == "/jira_ai_generation/fetch_bulk_attachments":
                found = [st.script["jira_attachments"].get(u) for u in request.get("attachment_urls") or []]
                found = [f for f in found if f]
                return self._send(200, {"success": bool(found), "encoded_contents": [f["base64"] for f in found],
                                        "content_types": [f["content_type"] for f in found]})
            if path == "/oauth/image_to_base64":
                url = request.get("image_url") or ""
                known = st.script["image_base64"].get(url)
        if path == "/oauth/image_to_base64":
            if known is None and urllib.parse.urlsplit(url).hostname == "127.0.0.1":
                try:
                    with urllib.request.urlopen(url, timeout=10) as res:
                        known = base64.b64encode(res.read()).decode()
                except OSError:
                    known = None
            if known is None:
                return self._send(404, {"message": "image not found"})
            return self._send(200, {"base64_image": known})
        return self._send(404, {"message": "not found"})

    def jira_issue(self, request):
        """The answer keyed by ticket id; a ticket of an unknown connection is an error entry."""
        st = self.state
        ticket = str(request.get("issue_id") or "")
        conn = next((c for c in st.script["jira_connections"]
                     if str(c.get("id")) == str(request.get("connection_id"))), None)
        if conn is None or conn.get("jira_url") != request.get("jira_url") or conn.get("jira_email") != request.get("email"):
            return {ticket: {"error": "unauthorized", "message": "Jira connection refused"}}
        issue = st.script["jira_issues"].get(ticket)
        if issue is None:
            return {ticket: {"error": "not_found", "message": f"Issue {ticket} does not exist"}}
        return {ticket: issue}

    def _authorized(self):
        token = self._bearer()
        with self.state.lock:
            return token is not None and (token in self.state.access or token in self.state.script["access_tokens"])

    def authorize(self, q):
        st = self.state
        if q.get("response_type") != "code" or q.get("client_id") != st.client_id \
                or q.get("code_challenge_method") != "S256" or not q.get("redirect_uri"):
            return self._send(400, {"message": "bad authorize request"})
        code = secrets.token_urlsafe(12)
        with st.lock:
            st.codes[code] = {"challenge": q.get("code_challenge", ""), "redirect_uri": q["redirect_uri"]}
            mode = st.script["authorize"]
        params = []
        if mode != "no_code":
            params.append(("code", code))
        if mode == "wrong_state":
            params.append(("state", (q.get("state") or "x").swapcase()))
        elif mode != "no_state":
            params.append(("state", q.get("state", "")))
        target = q["redirect_uri"] + ("&" if "?" in q["redirect_uri"] else "?") + urllib.parse.urlencode(params)
        return self._send(302, "", "text/plain", {"Location": target})

    def _issue(self, members):
        st = self.state
        access, refresh = secrets.token_urlsafe(16), secrets.token_urlsafe(16)
        st.access.add(access)
        st.refresh.add(refresh)
        values = {"access_token": access, "token_type": st.script["token_type"], "expires_in": 3600,
                  "refresh_token": refresh, "scope": "offline_access"}
        return {k: values[k] for k in members if k in values}

    def token(self, query, body):
        st = self.state
        queued = self._queued("token")
        if queued is not None:
            return self._answer(queued)
        form = dict(urllib.parse.parse_qsl(body, keep_blank_values=True))
        grant = form.get("grant_type") or query.get("grant_type")
        if grant == "authorization_code":
            expected = "Basic " + base64.b64encode(
                f"{urllib.parse.quote_plus(st.client_id)}:{urllib.parse.quote_plus(st.client_secret)}".encode()).decode()
            if self.headers.get("Authorization") != expected:
                return self._send(401, {"error": "invalid_client"})
            with st.lock:
                entry = st.codes.pop(form.get("code", ""), None)
                if entry is None:
                    return self._send(400, {"error": "invalid_grant"})
                if entry["redirect_uri"] != form.get("redirect_uri"):
                    return self._send(400, {"error": "invalid_grant", "error_description": "redirect_uri"})
                verifier = form.get("code_verifier", "")
                if b64url_nopad(hashlib.sha256(verifier.encode()).digest()) != entry["challenge"]:
                    return self._send(400, {"error": "invalid_grant", "error_description": "pkce"})
                return self._send(200, self._issue(st.script["token_members"]))
        if grant == "refresh_token":
            if query.get("client_id") != st.client_id or query.get("client_secret") != st.client_secret:
                return self._send(401, {"error": "invalid_client"})
            with st.lock:
                old = query.get("refresh_token", "")
                if old in st.refresh:
                    st.refresh.discard(old)
                elif old in st.script["refresh_tokens"]:
                    st.script["refresh_tokens"].remove(old)
                else:
                    return self._send(400, {"error": "invalid_grant"})
                old_access = self._bearer()
                st.access.discard(old_access)
                answer = self._issue(["access_token", "token_type", "expires_in", "refresh_token", "scope"])
                return self._send(200, answer)
        return self._send(400, {"error": "unsupported_grant_type"})

    def ping(self):
        queued = self._queued("ping")
        if queued is not None:
            return self._answer(queued)
        if not self._authorized():
            return self._send(401, {"message": "Unauthorized"})
        with self.state.lock:
            return self._send(200, {"user": self.state.script["user"]})


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--client-id", default="test-client-id")
    ap.add_argument("--client-secret", default="test-client-secret")
    args = ap.parse_args()
    Handler.state = State(args.client_id, args.client_secret)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print(f"listening on 127.0.0.1:{server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
