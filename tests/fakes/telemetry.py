"""Usage-analytics and crash-report sink: the analytics client's track/page/identify/batch calls
under /v1 and crash envelopes under /api/<project>/envelope/, every request logged (GET /__log), with
CORS for any page origin so the interface can post from its own document."""
import json

import fakehttp

OK = {"status": 200, "body": json.dumps({"success": True}), "headers": {"Content-Type": "application/json"}}
DEFAULTS = {
    "POST /v1/*": OK,
    "POST /api/*": {"status": 200, "body": json.dumps({"id": "0" * 32}), "headers": {"Content-Type": "application/json"}},
}


def main():
    fake = fakehttp.Fake(DEFAULTS)
    base = fakehttp.make_handler(fake)

    class Handler(base):
        def end_headers(self):
            origin = self.headers.get("Origin")
            if origin:
                self.send_header("Access-Control-Allow-Origin", origin)
                self.send_header("Access-Control-Allow-Headers", "content-type, authorization, x-sentry-auth")
                self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
                self.send_header("Access-Control-Expose-Headers", "x-sentry-rate-limits, retry-after")
            super().end_headers()

        def do_OPTIONS(self):
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()

    fakehttp.serve_handler(Handler)


if __name__ == "__main__":
    main()
