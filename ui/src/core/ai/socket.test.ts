import { describe, expect, it } from "vitest";
import { AiClient, type AiSocketEvents, AiSocketPath, aiSocketUrl } from "./socket";

describe("aiSocketUrl", () => {
  it.each([
    ["wss://ai.example.com", AiSocketPath.API_IMPORT, "wss://ai.example.com/api/v1/ws/generate_api_from_user_doc"],
    [
      "wss://ai.example.com",
      AiSocketPath.TEST_STEP_GENERATION_FROM_IMAGE,
      "wss://ai.example.com/api/v1/ws/generate_test_step_from_images",
    ],
    [
      "wss://ai.example.com/base/",
      AiSocketPath.API_IMPORT,
      "wss://ai.example.com/api/v1/ws/generate_api_from_user_doc",
    ],
    [
      "wss://ai.example.com/base/",
      AiSocketPath.TEST_STEP_GENERATION_FROM_IMAGE,
      "wss://ai.example.com/base/api/v1/ws/generate_test_step_from_images",
    ],
    [
      "wss://ai.example.com/base",
      AiSocketPath.TEST_STEP_GENERATION_FROM_IMAGE,
      "wss://ai.example.com/api/v1/ws/generate_test_step_from_images",
    ],
    ["ws://127.0.0.1:4000", AiSocketPath.ANALYZE_PAGE, "ws://127.0.0.1:4000/api/v1/ws/analyze_page"],
    ["ws://localhost:4000", AiSocketPath.ANALYZE_SITE, "ws://localhost:4000/api/v1/ws/analyze_site"],
    // The token travels in the first message: never in the clear beyond this machine.
    ["ws://ai.example.com", AiSocketPath.API_IMPORT, undefined],
    ["https://ai.example.com", AiSocketPath.API_IMPORT, undefined],
    ["", AiSocketPath.API_IMPORT, undefined],
  ])("%s + %s", (base, path, expected) => {
    expect(aiSocketUrl(base, path)).toBe(expected);
  });
  it("knows all twelve paths", () => {
    expect(Object.keys(AiSocketPath)).toHaveLength(12);
  });
});

type Step = { kind: "open" } | { kind: "message"; text: string } | { kind: "error" } | { kind: "close" };

/** A socket that plays a script after connecting; `close()` from the client ends it. */
function scriptedClient(script: Step[], token: string | null = "tok") {
  const sent: string[] = [];
  const urls: string[] = [];
  let closedByClient = 0;
  const client = new AiClient({
    baseUrl: () => "ws://127.0.0.1:9",
    accessToken: async () => token ?? undefined,
    connect: (url: string, events: AiSocketEvents) => {
      urls.push(url);
      let done = false;
      const end = () => {
        if (done) return;
        done = true;
        events.onClose();
      };
      queueMicrotask(async () => {
        for (const step of script) {
          await Promise.resolve();
          if (done) return;
          if (step.kind === "open") events.onOpen();
          else if (step.kind === "message") events.onMessage(step.text);
          else if (step.kind === "error") events.onError();
          else end();
        }
      });
      return {
        send: (text: string) => void sent.push(text),
        close: () => {
          closedByClient++;
          queueMicrotask(end);
        },
      };
    },
  });
  return { client, sent, urls, closedByClient: () => closedByClient };
}

const failure = { sucess: false, message: "Could not connect to AI server." };

describe("aiSocketRequest", () => {
  it("sends the token, then every chunk with last_chunk on the final one, and closes on the last answer", async () => {
    const s = scriptedClient([
      { kind: "open" },
      { kind: "message", text: '{"message":"ping"}' },
      { kind: "message", text: '{"success":true,"n":1}' },
      { kind: "message", text: '{"success":true,"n":2,"last_chunk":true}' },
      { kind: "message", text: '{"after":true}' },
    ]);
    const answers: unknown[] = [];
    await s.client.aiSocketRequest(AiSocketPath.API_IMPORT, [{ a: 1 }, { b: 2 }], (a) => answers.push(a));
    expect(s.urls).toEqual(["ws://127.0.0.1:9/api/v1/ws/generate_api_from_user_doc"]);
    expect(s.sent.map((t) => JSON.parse(t))).toEqual([
      { token: "tok" },
      { last_chunk: false, data: { a: 1 } },
      { last_chunk: true, data: { b: 2 } },
    ]);
    expect(answers).toEqual([
      { success: true, n: 1 },
      { success: true, n: 2, last_chunk: true },
    ]);
    expect(s.closedByClient()).toBe(1);
  });

  it.each<[string, Step[], unknown[]]>([
    [
      "only keep-alives, then close: nothing, and no failure",
      [{ kind: "open" }, { kind: "message", text: '{"message":"ping"}' }, { kind: "close" }],
      [],
    ],
    ["closed without a message: one failure", [{ kind: "open" }, { kind: "close" }], [failure]],
    ["refused (error then close): the failure once", [{ kind: "error" }, { kind: "close" }], [failure]],
    [
      "an empty message counts as the empty object",
      [{ kind: "open" }, { kind: "message", text: "" }, { kind: "close" }],
      [{}],
    ],
  ])("%s", async (_name, script, expected) => {
    const s = scriptedClient(script);
    const answers: unknown[] = [];
    await s.client.aiSocketRequest(AiSocketPath.API_IMPORT, [], (a) => answers.push(a));
    expect(answers).toEqual(expected);
  });

  it("sends the empty object when no token is stored, and only that without chunks", async () => {
    const s = scriptedClient([{ kind: "open" }, { kind: "close" }], null);
    await s.client.aiSocketRequest(AiSocketPath.API_IMPORT, [], () => undefined);
    expect(s.sent).toEqual(["{}"]);
  });

  it("hands the open connection to onOpen before sending; closing before any answer is a failure", async () => {
    const s = scriptedClient([{ kind: "open" }, { kind: "message", text: '{"x":1}' }]);
    const answers: unknown[] = [];
    await s.client.aiSocketRequest(
      AiSocketPath.API_IMPORT,
      [{}],
      (a) => answers.push(a),
      (socket) => {
        expect(s.sent).toEqual([]);
        socket.close();
      },
    );
    expect(answers).toEqual([failure]);
  });

  it("refuses a plain ws: address off this machine without connecting", async () => {
    const answers: unknown[] = [];
    let connected = false;
    const client = new AiClient({
      baseUrl: () => "ws://ai.example.com",
      accessToken: async () => "tok",
      connect: () => {
        connected = true;
        throw new Error("unreachable");
      },
    });
    await client.aiSocketRequest(AiSocketPath.API_IMPORT, [{}], (a) => answers.push(a));
    expect(connected).toBe(false);
    expect(answers).toEqual([failure]);
  });
});

describe("aiSocketAsk", () => {
  it("completes with the first answer", async () => {
    const s = scriptedClient([
      { kind: "open" },
      { kind: "message", text: '{"message":"ping"}' },
      { kind: "message", text: '{"success":true,"data":[1]}' },
      { kind: "message", text: '{"success":true,"data":[2]}' },
    ]);
    expect(await s.client.aiSocketAsk(AiSocketPath.API_PROCESSING, [{}])).toEqual({ success: true, data: [1] });
  });
  it("completes on the first answer, not on the close that follows it", async () => {
    // A service slow to finish the closing handshake must not hold up the next request.
    let closeAsked = false;
    const client = new AiClient({
      baseUrl: () => "ws://127.0.0.1:9",
      accessToken: async () => "tok",
      connect: (_url: string, events: AiSocketEvents) => {
        queueMicrotask(() => events.onOpen());
        return {
          send: (text: string) => {
            if (text.includes("last_chunk")) queueMicrotask(() => events.onMessage('{"success":true,"data":[1]}'));
          },
          close: () => {
            closeAsked = true;
          },
        };
      },
    });
    expect(await client.aiSocketAsk(AiSocketPath.API_IMPORT, [{}])).toEqual({ success: true, data: [1] });
    expect(closeAsked).toBe(true);
  });
  it("completes with the failure once when nothing arrives", async () => {
    const s = scriptedClient([{ kind: "error" }, { kind: "close" }]);
    expect(await s.client.aiSocketAsk(AiSocketPath.API_PROCESSING, [{}])).toEqual(failure);
  });
});
