"""Jira stand-in: issue creation and attachments."""
import json
import fakehttp

DEFAULTS = {
    "POST /rest/api/3/issue": {"status": 201, "body": json.dumps({"id": "10001", "key": "KES-1"})},
    "POST /rest/api/3/issue/*": {"status": 200, "body": "[]"},
}

if __name__ == "__main__":
    fakehttp.serve(DEFAULTS)
