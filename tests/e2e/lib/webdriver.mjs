// A minimal W3C WebDriver client for WebKitWebDriver driving the desktop app.
import { startGroup, freePort, waitFor } from "./procs.mjs";

export class WebDriver {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
    this.session = null;
  }

  static async start(env, log) {
    const port = await freePort();
    const child = startGroup(["WebKitWebDriver", `--port=${port}`], { env, log });
    const driver = new WebDriver(port);
    driver.child = child;
    await waitFor(() => driver.request("GET", "/status").then((s) => s.value?.ready !== undefined), { what: "WebKitWebDriver" });
    return driver;
  }

  async request(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: body ? { "content-type": "application/json" } : undefined,
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${json.value?.error ?? res.status} ${json.value?.message ?? ""}`);
    return json;
  }

  async newSession(binary, { args = [], browserName } = {}) {
    const alwaysMatch = { "webkitgtk:browserOptions": { binary, args } };
    if (browserName) alwaysMatch.browserName = browserName;
    const res = await this.request("POST", "/session", { capabilities: { alwaysMatch } });
    this.session = res.value.sessionId;
    return res.value;
  }

  cmd(method, path, body) {
    return this.request(method, `/session/${this.session}${path}`, body).then((r) => r.value);
  }

  url() {
    return this.cmd("GET", "/url");
  }

  title() {
    return this.cmd("GET", "/title");
  }

  execute(script, args = []) {
    return this.cmd("POST", "/execute/sync", { script, args });
  }

  executeAsync(script, args = []) {
    return this.cmd("POST", "/execute/async", { script, args });
  }

  findCss(selector) {
    return this.cmd("POST", "/element", { using: "css selector", value: selector });
  }

  async deleteSession() {
    if (!this.session) return;
    const id = this.session;
    this.session = null;
    await this.request("DELETE", `/session/${id}`);
  }
}
