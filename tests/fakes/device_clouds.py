"""BrowserStack and pCloudy stand-ins on one port (their paths do not overlap)."""
import json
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

if __name__ == "__main__":
    fakehttp.serve(DEFAULTS)
