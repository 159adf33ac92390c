// Serves a built interface on 127.0.0.1 and relays its WebSocket transport to a kestrion-host
// process per connection (the host's stdin/stdout JSON lines, those read together in one message).
import { createReadStream, existsSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import http from "node:http";
import path from "node:path";
import { repoRoot, startGroup, stopGroup } from "./procs.mjs";

const requireUi = createRequire(path.join(repoRoot, "ui", "package.json"));
const { WebSocketServer } = requireUi("ws");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
  ".json": "application/json",
  ".wasm": "application/wasm",
};

// The transport's messages begin {"id":N,"cmd":"…": the name is read from there, so a call of
// many megabytes is neither decoded nor parsed whole. Other messages are parsed as they are.
const LEADING_CMD = /^\{"id":\d+,"cmd":("(?:[^"\\]|\\.)*")/;

function commandOf(bytes) {
  const lead = LEADING_CMD.exec(bytes.subarray(0, 512).toString("utf8"));
  try {
    if (lead) return JSON.parse(lead[1]);
    const message = JSON.parse(String(bytes));
    return typeof message?.cmd === "string" ? message.cmd : undefined;
  } catch {
    return undefined;
  }
}

/**
 * Starts the page server and relay. `hostArgv` is the kestrion-host command, `env` its
 * environment. Resolves with {url, hosts (the spawned host processes), close()}.
 */
export async function startUiServer({ distDir, hostArgv, env, log = [] }) {
  const root = path.resolve(distDir);
  const server = http.createServer((req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
    const file = path.resolve(root, "." + (urlPath === "/" ? "/index.html" : urlPath));
    if (!file.startsWith(root + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404, { "content-type": "text/plain" }).end("not found");
      return;
    }
    res.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream", "cache-control": "no-cache" });
    createReadStream(file).pipe(res);
  });
  const hosts = new Set();
  // kestrion-host has no dialog service: the relay answers file dialogs with what a test queued.
  const dialogAnswers = [];
  const dialogRequests = [];
  // Commands a test holds back until it releases them, to see a screen while one is under way.
  const held = new Map();
  const wss = new WebSocketServer({ noServer: true });
  server.on("upgrade", (req, socket, head) => {
    if (new URL(req.url, "http://127.0.0.1").pathname !== "/relay") {
      socket.destroy();
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      const host = startGroup(hostArgv, { env, stdio: ["pipe", "pipe", "pipe"] });
      hosts.add(host);
      host.stderr.on("data", (d) => log.push(String(d)));
      // The whole lines of one read of the host's stdout go out as one message (lines joined by
      // "\n"); a partial last line waits for the rest, and is sent as it is when the host ends.
      let partial = "";
      const send = (text) => {
        if (text !== "" && ws.readyState === ws.OPEN) ws.send(text);
      };
      host.stdout.setEncoding("utf8");
      // Only the new chunk is searched: a reply of many megabytes arrives in many chunks, and
      // searching the whole pending text each time would copy it over and over.
      host.stdout.on("data", (chunk) => {
        const end = chunk.lastIndexOf("\n");
        if (end < 0) {
          partial += chunk;
          return;
        }
        const text = partial + chunk.slice(0, end);
        partial = chunk.slice(end + 1);
        send(text);
      });
      host.stdout.on("end", () => {
        send(partial);
        partial = "";
      });
      host.on("exit", () => {
        hosts.delete(host);
        ws.close();
      });
      ws.on("message", (data) => {
        const bytes = Buffer.isBuffer(data) ? data : Buffer.from(data);
        const cmd = commandOf(bytes);
        if (cmd === "shell|dialog.open") {
          let message;
          try {
            message = JSON.parse(String(bytes));
          } catch {
            message = undefined;
          }
          dialogRequests.push(message?.args ?? {});
          const value = dialogAnswers.length > 0 ? dialogAnswers.shift() : null;
          ws.send(JSON.stringify({ id: message?.id, ok: true, value }));
          return;
        }
        // The message goes on as it came; only a line break between its tokens would end the line early.
        const line = bytes.includes(10) ? Buffer.from(String(bytes).replace(/\n/g, " ")) : bytes;
        const forward = () => {
          host.stdin.write(line);
          host.stdin.write("\n");
        };
        if (held.has(cmd)) held.get(cmd).push(forward);
        else forward();
      });
      ws.on("close", () => {
        host.stdin.end();
        stopGroup(host);
      });
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    hosts,
    /** The answer of the next `shell|dialog.open` (a path, a list of paths, or null for cancel). */
    queueDialog(value) {
      dialogAnswers.push(value);
    },
    /** The options of every file dialog asked for so far. */
    dialogRequests,
    /** Holds back every later call of the command until `release`. */
    hold(cmd) {
      if (!held.has(cmd)) held.set(cmd, []);
    },
    /** Sends the held calls of the command on and stops holding it. */
    release(cmd) {
      const waiting = held.get(cmd) ?? [];
      held.delete(cmd);
      for (const forward of waiting) forward();
    },
    async close() {
      for (const client of wss.clients) client.terminate();
      await Promise.all([...hosts].map((h) => stopGroup(h)));
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

/** Launches Debian's Chromium through playwright-core (never a downloaded browser). */
export async function launchChromium() {
  const { chromium } = requireUi("playwright-core");
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-dev-shm-usage",
    ],
  });
}
