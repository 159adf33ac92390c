#!/usr/bin/env node
// Fake of the AI service's WebSocket endpoints for tests (Node, the interface's `ws` package).
//
// Start:  node ai_service.mjs [--port N] [--web-service URL]
//         Listens on 127.0.0.1 (port 0 picks a free one) and prints "PORT <n>" once it accepts
//         connections. With --web-service, a token is valid when the web-service fake's
//         GET /__state lists it among "access_tokens"; tokens scripted under "tokens" are valid too.
//
// Every connection: the first message must be {"token": ...}; an unknown or missing token closes
// the connection with code 4001 and no answer. Then the client's chunks ({"last_chunk", "data"})
// are read; once the chunk with last_chunk true has arrived, the path's script is played.
// {"action": "stop"} at any time ends the script: the fake answers nothing more and closes.
//
// Control (HTTP on the same port):
//   POST /__script  {"paths": {"/api/v1/ws/...": [variant, ...]}, "tokens": [text]} merged in.
//                   A variant is {"when": {"dotted.path": value}, "steps": [step, ...]}; the first
//                   whose "when" members all equal the first chunk's data at those paths is played
//                   ("when" absent matches every request).
//   POST /__reset   no scripts, no extra tokens, empty log.
//   GET  /__log     JSON list of every received message: {"path", "connection", "message"}. The
//                   authentication message is logged as {"auth": "valid" | "invalid" | "absent"}:
//                   the token itself never appears.
//
// Steps: {"send": value} (JSON; texts inside of the form "{{dotted.path}}" are replaced by the
// first chunk's data at that path), {"raw": text}, {"delay": ms}, {"ping": n} (n keep-alives),
// {"stop_ready": true} ({"success": true, "data": {"signal": "stop_ready"}}), {"wait_stop": ms}
// (waits up to ms for {"action": "stop"}), {"close": code?} (closes without more answers),
// {"drop": true} (ends the TCP connection without a close frame), {"silence": true} (keeps the
// connection open and says nothing). A path without a script closes without an answer.
// {"refuse": true} as the only step of a variant refuses the upgrade itself (HTTP 403) — it is
// checked against the path only, before any message.
import http from "node:http";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const requireUi = createRequire(path.join(here, "..", "..", "ui", "package.json"));
const { WebSocketServer } = requireUi("ws");

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
};
const port = Number(option("--port", "0"));
const webService = option("--web-service", "");

let state = { paths: {}, tokens: [], log: [] };
let connections = 0;

const dig = (value, dotted) =>
  dotted.split(".").reduce((v, k) => (v !== null && typeof v === "object" ? v[k] : undefined), value);

function fill(value, data) {
  if (typeof value === "string") {
    const whole = /^\{\{([^}]+)\}\}$/.exec(value);
    if (whole) return dig(data, whole[1]) ?? null;
    return value.replace(/\{\{([^}]+)\}\}/g, (_m, p) => String(dig(data, p) ?? ""));
  }
  if (Array.isArray(value)) return value.map((v) => fill(v, data));
  if (value !== null && typeof value === "object")
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, fill(v, data)]));
  return value;
}

function variantFor(urlPath, data) {
  const variants = state.paths[urlPath] ?? [];
  return variants.find((v) => Object.entries(v.when ?? {}).every(([k, want]) => JSON.stringify(dig(data, k)) === JSON.stringify(want)));
}

async function tokenValid(token) {
  if (typeof token !== "string" || token === "") return false;
  if (state.tokens.includes(token)) return true;
  if (!webService) return false;
  try {
    const res = await fetch(new URL("/__state", webService));
    const body = await res.json();
    return Array.isArray(body.access_tokens) && body.access_tokens.includes(token);
  } catch {
    return false;
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function play(ws, steps, data, conn) {
  for (const step of steps) {
    if (conn.stopped || ws.readyState !== ws.OPEN) return;
    if ("send" in step) ws.send(JSON.stringify(fill(step.send, data)));
    else if ("raw" in step) ws.send(String(step.raw));
    else if ("delay" in step) await sleep(Number(step.delay));
    else if ("ping" in step) for (let i = 0; i < Number(step.ping); i++) ws.send(JSON.stringify({ message: "ping" }));
    else if ("stop_ready" in step) ws.send(JSON.stringify({ success: true, data: { signal: "stop_ready" } }));
    else if ("wait_stop" in step) {
      const until = Date.now() + Number(step.wait_stop);
      while (!conn.stopped && Date.now() < until) await sleep(20);
    } else if ("close" in step) return ws.close(typeof step.close === "number" ? step.close : 1000);
    else if ("drop" in step) return ws.terminate();
    else if ("silence" in step) return;
  }
  if (!conn.stopped && ws.readyState === ws.OPEN) ws.close(1000);
}

function serve(ws, urlPath) {
  const conn = { id: ++connections, authed: false, chunks: [], stopped: false, started: false };
  const record = (message) => state.log.push({ path: urlPath, connection: conn.id, message });
  let queue = Promise.resolve();
  ws.on("message", (raw) => {
    queue = queue.then(async () => {
      let message;
      try {
        message = JSON.parse(String(raw));
      } catch {
        record({ unparsed: String(raw) });
        return;
      }
      if (!conn.authed) {
        const has = message !== null && typeof message === "object" && "token" in message;
        const valid = has && (await tokenValid(message.token));
        record({ auth: valid ? "valid" : has ? "invalid" : "absent" });
        if (!valid) return ws.close(4001, "unauthorized");
        conn.authed = true;
        return;
      }
      record(message);
      if (message?.action === "stop") {
        conn.stopped = true;
        return ws.close(1000);
      }
      conn.chunks.push(message?.data);
      if (message?.last_chunk === true && !conn.started) {
        conn.started = true;
        const data = conn.chunks[0] ?? {};
        const variant = variantFor(urlPath, data);
        // The script runs beside the reader, so a stop sent meanwhile is seen.
        void play(ws, variant?.steps ?? [], data, conn);
      }
    });
  });
  ws.on("error", () => undefined);
}

const server = http.createServer(async (req, res) => {
  const url = new URL(req.url, "http://127.0.0.1");
  const send = (status, body) => {
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(JSON.stringify(body));
  };
  let body = "";
  for await (const chunk of req) body += chunk;
  if (req.method === "POST" && url.pathname === "/__script") {
    try {
      const script = JSON.parse(body || "{}");
      state.paths = { ...state.paths, ...(script.paths ?? {}) };
      if (Array.isArray(script.tokens)) state.tokens = [...state.tokens, ...script.tokens];
      return send(200, { ok: true });
    } catch (e) {
      return send(400, { error: String(e) });
    }
  }
  if (req.method === "POST" && url.pathname === "/__reset") {
    state = { paths: {}, tokens: [], log: [] };
    return send(200, { ok: true });
  }
  if (req.method === "GET" && url.pathname === "/__log") return send(200, state.log);
  send(404, { error: "not found" });
});

const wss = new WebSocketServer({ noServer: true });
server.on("upgrade", (req, socket, head) => {
  const urlPath = new URL(req.url, "http://127.0.0.1").pathname;
  const variants = state.paths[urlPath] ?? [];
  if (variants.some((v) => v.steps?.[0]?.refuse)) {
    state.log.push({ path: urlPath, connection: ++connections, message: { refused: true } });
    socket.end("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  wss.handleUpgrade(req, socket, head, (ws) => serve(ws, urlPath));
});

server.listen(port, "127.0.0.1", () => {
  process.stdout.write(`PORT ${server.address().port}\n`);
});
for (const sig of ["SIGTERM", "SIGINT"]) process.on(sig, () => process.exit(0));
