"""BrowserStack and pCloudy stand-ins on one port (their paths do not overlap).

Without arguments every route answers its fixed default. With --stateful the two clouds keep
their apps: an upload adds one (BrowserStack by its custom_id, pCloudy by the uploaded file
name), a delete removes it, and the listings show what is there. POST /__state sets
{"browserstack": {"apps": [...], "devices": [...]}, "pcloudy": {"files": [...], "models": [...]}}.
A route scripted through /__script wins over the state (for failures).
"""
import json
import sys
import fakehttp


def ok(value):
    return {"status": 200, "body": json.dumps(value), "headers": {"Content-Type": "application/json"}}


DEFAULTS = {
    "GET /app-automate/devices.json": ok([{"device": "Pixel 7", "os": "android", "os_version": "13.0"}]),
    "GET /app-automate/recent_apps": ok([{"app_name": "app.apk", "app_version": "1", "app_id": "a1",
                                          "custom_id": "demo__android"}]),
    "GET /app-automate/recent_apps/*": ok([{"app_name": "app.apk", "app_version": "1", "app_id": "a1",
                                            "custom_id": "demo__android"}]),
    "POST /app-automate/upload": ok({"app_url": "bs://a1"}),
    "DELETE /app-automate/app/delete/*": ok({"success": True}),
    "GET /api/access": ok({"result": {"token": "tok-from-access"}}),
    "POST /api/devices": ok({"result": {"models": [{"full_name": "Samsung_S21", "platform": "android"}]}}),
    "POST /api/drive": ok({"result": {"files": [{"file": "demo__v__1.apk", "extension": "apk"}]}}),
    "POST /api/upload_file": ok({"result": {"file": "demo__v__1.apk"}}),
    "POST /api/delete_file": ok({"result": {"msg": "deleted"}}),
}


class CloudFake(fakehttp.Fake):
    def __init__(self, defaults):
        super().__init__(defaults)
        self.state = {
            "browserstack": {"apps": [], "devices": [
                {"device": "Google Pixel 7", "os": "android", "os_version": "13.0"},
                {"device": "Samsung Galaxy S23", "os": "android", "os_version": "14.0"},
                {"device": "iPhone 15", "os": "ios", "os_version": "17"},
            ]},
            "pcloudy": {"files": [], "models": [
                {"platform": "android", "full_name": "Samsung_GalaxyS21", "display_name": "Galaxy S21",
                 "manufacturer": "Samsung", "version": "12"},
                {"platform": "ios", "full_name": "Apple_iPhone13", "display_name": "iPhone 13",
                 "manufacturer": "Apple", "version": "16"},
            ]},
        }
        self.next_id = 1
        self.plain = fakehttp.Fake(defaults)

    def answer_for(self, method, path):
        given = super().answer_for(method, path)
        # A route scripted through /__script (a failure, say) wins over the state.
        if given != self.plain.answer_for(method, path):
            return given
        with self.lock:
            entry = self.log[-1] if self.log else {}
        answer = self.stateful(method, path, entry)
        return answer if answer is not None else given

    def stateful(self, method, path, entry):
        bs, pc = self.state["browserstack"], self.state["pcloudy"]
        parts = {p["name"]: p for p in entry.get("parts", [])}
        with self.lock:
            if method == "GET" and path == "/app-automate/devices.json":
                return ok(bs["devices"])
            if method == "GET" and path == "/app-automate/recent_apps":
                return ok(bs["apps"] or {"message": "No results found"})
            if method == "GET" and path.startswith("/app-automate/recent_apps/"):
                cid = path.rsplit("/", 1)[1]
                return ok([a for a in bs["apps"] if a["custom_id"] == cid])
            if method == "POST" and path == "/app-automate/upload":
                app_id = "bsapp%d" % self.next_id
                self.next_id += 1
                cid = parts.get("custom_id", {}).get("data", "")
                same = [a for a in bs["apps"] if a["custom_id"] == cid]
                bs["apps"].append({"app_name": parts.get("file", {}).get("filename") or "app",
                                   "app_version": str(len(same) + 1), "app_id": app_id, "custom_id": cid})
                return ok({"app_url": "bs://" + app_id})
            if method == "DELETE" and path.startswith("/app-automate/app/delete/"):
                app_id = path.rsplit("/", 1)[1]
                before = len(bs["apps"])
                bs["apps"] = [a for a in bs["apps"] if a["app_id"] != app_id]
                return ok({"success": True}) if len(bs["apps"]) < before else {"status": 404, "body": '{"error":"not found"}'}
            if method == "POST" and path == "/api/devices":
                return ok({"result": {"models": pc["models"]}})
            if method == "POST" and path == "/api/drive":
                return ok({"result": {"files": pc["files"]}})
            if method == "POST" and path == "/api/upload_file":
                name = parts.get("file", {}).get("filename") or "app.apk"
                pc["files"].append({"file": name, "extension": name.rsplit(".", 1)[-1]})
                return ok({"result": {"file": name}})
            if method == "POST" and path == "/api/delete_file":
                try:
                    name = json.loads(entry.get("body") or "{}").get("filename", "")
                except ValueError:
                    name = ""
                pc["files"] = [f for f in pc["files"] if f["file"] != name]
                return ok({"result": {"msg": "deleted"}})
        return None


def make_handler(fake):
    base = fakehttp.make_handler(fake)

    class Handler(base):
        def handle_any(self):
            if self.path == "/__state":
                value = json.loads(self.read_body() or b"{}")
                with fake.lock:
                    for cloud, parts in value.items():
                        fake.state.setdefault(cloud, {}).update(parts)
                return self.send_json(True)
            return super().handle_any()

        do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any

    return Handler


if __name__ == "__main__":
    if "--stateful" in sys.argv[1:]:
        fakehttp.serve_handler(make_handler(CloudFake(DEFAULTS)))
    else:
        fakehttp.serve(DEFAULTS)
