"""Jira stand-in: issue creation and attachments, the field list and JQL search.

Besides the routes of fakehttp, POST /__script takes these members:
  "__auth":   "email:token"  Basic credential every /rest/api/3/field and /search request must carry
              (else 401 with Jira's error body)
  "__fields": [...]          the answer of GET /rest/api/3/field
  "__issues": [...]          the issues JQL search pages over (startAt, maxResults, fields)
  "__total":  n              a `total` to announce instead of the number of issues
A failing upload is scripted as a route: {"POST /rest/api/3/issue/*": {"status": 500}}.
"""
import base64
import json
from urllib.parse import parse_qs, urlsplit

import fakehttp

DEFAULTS = {
    "POST /rest/api/3/issue": {"status": 201, "body": json.dumps({"id": "10001", "key": "KES-1"})},
    "POST /rest/api/3/issue/*": {"status": 200, "body": "[]"},
    "__fields": [],
    "__issues": [],
}


def main():
    fake = fakehttp.Fake(DEFAULTS)
    base = fakehttp.make_handler(fake)

    class Handler(base):
        def respond(self, answer):
            url = urlsplit(self.path)
            if self.command == "GET" and url.path in ("/rest/api/3/field", "/rest/api/3/search"):
                return self.respond_api(url)
            return super().respond(answer)

        def respond_api(self, url):
            with fake.lock:
                routes = dict(fake.routes)
            expected = routes.get("__auth")
            if expected is not None:
                sent = self.headers.get("Authorization", "")
                if sent != "Basic " + base64.b64encode(expected.encode()).decode():
                    return super().respond({"status": 401, "body": json.dumps({"errorMessages": ["Client must be authenticated to access this resource."]})})
            if url.path == "/rest/api/3/field":
                return super().respond({"status": 200, "body": json.dumps(routes.get("__fields", []))})
            query = parse_qs(url.query)
            issues = routes.get("__issues", [])
            start = int(query.get("startAt", ["0"])[0])
            size = int(query.get("maxResults", ["50"])[0])
            wanted = [f for f in query.get("fields", [""])[0].split(",") if f]
            page = []
            for issue in issues[start:start + size]:
                fields = issue.get("fields", {})
                page.append({**issue, "fields": {k: v for k, v in fields.items() if not wanted or k in wanted}})
            body = {"startAt": start, "maxResults": size, "total": routes.get("__total", len(issues)), "issues": page}
            return super().respond({"status": 200, "body": json.dumps(body)})

    fakehttp.serve_handler(Handler)


if __name__ == "__main__":
    main()
