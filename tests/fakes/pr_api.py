"""Fake of the GitHub and GitLab REST APIs on 127.0.0.1, scripted per test.

GitHub answers GET /repos/<owner>/<repo>/pulls and .../pulls/<n>/files; GitLab answers
GET /projects/<id>/merge_requests and .../merge_requests/<n>/changes. The tests script the
answers (POST /__script) and read the request log with its headers (GET /__log); see
fakehttp.py for the control routes.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fakehttp  # noqa: E402

if __name__ == "__main__":
    fakehttp.serve({})
