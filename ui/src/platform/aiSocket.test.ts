// The AI client against the fake service process over real loopback sockets.
import { type ChildProcess, spawn } from "node:child_process";
import path from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import WebSocket from "ws";
import { AiClient, AiSocketPath } from "../core/ai/socket";
import { webSocketFactory } from "./aiSocket";

const FAKE = path.resolve(__dirname, "../../../tests/fakes/ai_service.mjs");
let child: ChildProcess;
let base = "";

beforeAll(async () => {
  child = spawn(process.execPath, [FAKE], { stdio: ["ignore", "pipe", "inherit"] });
  const port = await new Promise<string>((resolve, reject) => {
    let text = "";
    child.stdout!.on("data", (d) => {
      text += String(d);
      const m = /PORT (\d+)/.exec(text);
      if (m) resolve(m[1]);
    });
    child.once("exit", () => reject(new Error("the fake ended")));
  });
  base = `http://127.0.0.1:${port}`;
});
afterAll(() => {
  child?.kill("SIGTERM");
});

const control = async (route: string, body?: unknown) => {
  const res = await fetch(
    base + route,
    body === undefined ? undefined : { method: "POST", body: JSON.stringify(body) },
  );
  return res.json();
};
beforeEach(async () => {
  await control("/__reset", {});
  await control("/__script", { tokens: ["secret-token"] });
});

const client = (token = "secret-token") =>
  new AiClient({
    baseUrl: () => base.replace("http:", "ws:"),
    accessToken: async () => token,
    connect: webSocketFactory(WebSocket as never),
  });

const failure = { sucess: false, message: "Could not connect to AI server." };

describe("AiClient against the fake service", () => {
  it("plays the script after the last chunk and closes on the last answer", async () => {
    await control("/__script", {
      paths: {
        [AiSocketPath.API_IMPORT]: [
          { when: { "api_docs.name": "b" }, steps: [{ send: { success: false, message: "no" } }] },
          {
            steps: [
              { ping: 2 },
              { send: { success: true, data: { api_name: "{{api_docs.name}}" } } },
              { delay: 20 },
              { send: { success: true, last_chunk: true } },
              { silence: true },
            ],
          },
        ],
      },
    });
    const answers: unknown[] = [];
    await client().aiSocketRequest(AiSocketPath.API_IMPORT, [{ api_docs: { name: "a" } }, { more: 1 }], (a) =>
      answers.push(a),
    );
    expect(answers).toEqual([
      { success: true, data: { api_name: "a" } },
      { success: true, last_chunk: true },
    ]);
    expect(await client().aiSocketAsk(AiSocketPath.API_IMPORT, [{ api_docs: { name: "b" } }])).toEqual({
      success: false,
      message: "no",
    });
    const log = (await control("/__log")) as { message: unknown }[];
    expect(log.map((l) => l.message)).toEqual([
      { auth: "valid" },
      { last_chunk: false, data: { api_docs: { name: "a" } } },
      { last_chunk: true, data: { more: 1 } },
      { auth: "valid" },
      { last_chunk: true, data: { api_docs: { name: "b" } } },
    ]);
    expect(JSON.stringify(log)).not.toContain("secret-token");
  });

  it.each<[string, unknown[], string | undefined, unknown[]]>([
    ["a wrong token is closed without an answer", [{ send: { success: true } }], "wrong", [failure]],
    ["close without answer", [{ close: 1000 }], undefined, [failure]],
    ["drop", [{ drop: true }], undefined, [failure]],
    ["refusal of the upgrade", [{ refuse: true }], undefined, [failure]],
    ["only keep-alives", [{ ping: 3 }, { close: 1000 }], undefined, []],
  ])("%s", async (_name, steps, token, expected) => {
    await control("/__script", { paths: { [AiSocketPath.API_PROCESSING]: [{ steps }] } });
    const answers: unknown[] = [];
    await client(token).aiSocketRequest(AiSocketPath.API_PROCESSING, [{}], (a) => answers.push(a));
    expect(answers).toEqual(expected);
  });

  it("honours a stop sent through the connection handed to onOpen", async () => {
    await control("/__script", {
      paths: {
        [AiSocketPath.TEST_GENERATION_FROM_SPEC]: [
          { steps: [{ stop_ready: true }, { wait_stop: 30000 }, { send: { success: true, last_chunk: true } }] },
        ],
      },
    });
    const answers: unknown[] = [];
    await client().aiSocketRequest(
      AiSocketPath.TEST_GENERATION_FROM_SPEC,
      [{}],
      (a) => answers.push(a),
      (socket) => setTimeout(() => socket.send(JSON.stringify({ action: "stop" })), 100),
    );
    expect(answers).toEqual([{ success: true, data: { signal: "stop_ready" } }]);
    const log = (await control("/__log")) as { message: unknown }[];
    expect(log.at(-1)?.message).toEqual({ action: "stop" });
  });
});
