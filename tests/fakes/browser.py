#!/usr/bin/python3
"""Stands in for the desktop's URL opener: fetches the URL given as the only argument and
follows redirects like a browser. The final status and body are appended as one JSON line to
the file named by FAKE_BROWSER_LOG (when set). Exits 0 once the page is loaded. With
FAKE_BROWSER_FOLLOW=0 it only logs the URL, like a browser window the user closes."""

import json
import os
import sys
import urllib.error
import urllib.request


def main():
    url = sys.argv[1]
    if os.environ.get("FAKE_BROWSER_FOLLOW") == "0":
        status, body = None, None
    else:
        status, body = fetch(url)
    log = os.environ.get("FAKE_BROWSER_LOG")
    if log:
        with open(log, "a") as f:
            f.write(json.dumps({"url": url, "status": status, "body": body}) + "\n")
    return 0


def fetch(url):
    try:
        # A test talks to loopback only: never through a proxy from the environment.
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(url, timeout=30) as res:
            status, body = res.status, res.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as e:
        status, body = e.code, e.read().decode("utf-8", "replace")
    except (OSError, ValueError) as e:
        # A folder or file handed to the opener is no address: logged all the same.
        status, body = 0, str(e)
    return status, body


if __name__ == "__main__":
    sys.exit(main())
