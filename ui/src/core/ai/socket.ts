import { isRecord } from "../guards";
// The AI service's WebSocket client: one connection per request, the user's token first, then the
// request chunks, answers until the one marked last. The socket itself is passed in, so this file
// knows nothing of the browser.

/** The service's paths, resolved against `aiWebSockerUrl`. */
export const AiSocketPath = {
  TEST_GENERATION_FROM_SPEC: "/api/v1/ws/generate_test_description_from_spec",
  ESTIMATE_MAX_TEST_CASES_FROM_SPEC: "/api/v1/ws/estimate_max_test_cases",
  API_PROCESSING: "/api/v1/ws/pre_processing_api",
  API_IMPORT: "/api/v1/ws/generate_api_from_user_doc",
  API_GROUPING: "/api/v1/ws/generate_api_groups",
  ANALYZE_SITE: "/api/v1/ws/analyze_site",
  ANALYZE_PAGE: "/api/v1/ws/analyze_page",
  // Without a leading slash: it resolves against the base address's directory.
  TEST_STEP_GENERATION_FROM_IMAGE: "api/v1/ws/generate_test_step_from_images",
  TEST_DB_GENERATION_API: "/api/v1/ws/generate_api_test_db",
  TEST_GENERATION_FOR_RESPONSE_SCHEMA: "/api/v1/ws/generate_syntax_response_schema_val",
  TEST_GENERATION_FOR_INVALID_DATA_TYPE: "/api/v1/ws/generate_invalid_type_tc",
  TEST_GENERATION_FOR_HEADER_QPARAMS: "/api/v1/ws/generate_qp_header_tc",
} as const;
export type AiSocketPath = (typeof AiSocketPath)[keyof typeof AiSocketPath];

/** What the client hands the caller when the connection fails; `sucess` is the service's spelling. */
export interface AiConnectionFailureRecord {
  sucess: false;
  message: string;
}
export const AI_CONNECTION_FAILURE_MESSAGE = "Could not connect to AI server.";
export const AiConnectionFailure = (): AiConnectionFailureRecord => ({
  sucess: false,
  message: AI_CONNECTION_FAILURE_MESSAGE,
});

export type AiAnswer = Record<string, unknown>;

/** The part of a WebSocket this client uses. */
export interface AiSocket {
  send(text: string): void;
  close(): void;
}
export interface AiSocketEvents {
  onOpen: () => void;
  onMessage: (text: string) => void;
  onError: () => void;
  onClose: () => void;
}
/** Opens a connection; the events arrive later, never from inside the call. */
export type AiSocketFactory = (url: string, events: AiSocketEvents) => AiSocket;

export interface AiClientEnv {
  baseUrl: () => string;
  /** The signed-in user's access token, undefined when there is none. */
  accessToken: () => Promise<string | undefined>;
  connect: AiSocketFactory;
}

const LOOPBACK = new Set(["127.0.0.1", "localhost", "[::1]"]);

/**
 * The address of a path, or undefined when it may not carry the token: only `wss:` leaves the
 * machine; `ws:` is accepted for loopback (tests).
 */
export function aiSocketUrl(base: string, path: string): string | undefined {
  let url: URL;
  try {
    url = new URL(path, base);
  } catch {
    return undefined;
  }
  if (url.protocol === "wss:") return url.toString();
  if (url.protocol === "ws:" && LOOPBACK.has(url.hostname)) return url.toString();
  return undefined;
}

function parseAnswer(text: string): AiAnswer {
  if (text === "") return {};
  try {
    const value: unknown = JSON.parse(text);
    return isRecord(value) ? value : { value };
  } catch {
    return { message: text };
  }
}

export class AiClient {
  constructor(private readonly env: AiClientEnv) {}

  /**
   * Sends the token and every chunk, hands every answer but keep-alives to `onAnswer` and
   * completes when the connection has closed. A failure is handed at most once per connection.
   */
  async aiSocketRequest(
    path: AiSocketPath | string,
    chunks: readonly unknown[] = [],
    onAnswer: (answer: AiAnswer | AiConnectionFailureRecord) => void,
    onOpen?: (socket: AiSocket) => void,
  ): Promise<void> {
    const url = aiSocketUrl(this.env.baseUrl(), path);
    if (!url) {
      onAnswer(AiConnectionFailure());
      return;
    }
    // The token is read while the connection opens; it is sent first once both are there.
    const tokenRead = this.env.accessToken().then(
      (token) => token,
      () => undefined,
    );
    await new Promise<void>((resolve) => {
      let received = false;
      let failed = false;
      let closed = false;
      const fail = () => {
        if (failed) return;
        failed = true;
        onAnswer(AiConnectionFailure());
      };
      let socket: AiSocket | undefined;
      const close = () => {
        try {
          socket?.close();
        } catch {
          // Closing an already failed socket has nothing more to report.
        }
      };
      const events: AiSocketEvents = {
        onOpen: () => {
          if (socket) onOpen?.(socket);
          void tokenRead.then((token) => {
            if (closed) return;
            const auth = token ? { token } : {};
            try {
              socket?.send(JSON.stringify(auth));
              chunks.forEach((data, i) => socket?.send(JSON.stringify({ last_chunk: i === chunks.length - 1, data })));
            } catch {
              fail();
              close();
            }
          });
        },
        onMessage: (text) => {
          received = true;
          const answer = parseAnswer(text);
          if (answer.message === "ping") return;
          onAnswer(answer);
          if (answer.last_chunk === true) close();
        },
        onError: () => {
          fail();
          close();
        },
        onClose: () => {
          if (closed) return;
          closed = true;
          if (!received) fail();
          resolve();
        },
      };
      try {
        socket = this.env.connect(url, events);
      } catch {
        fail();
        resolve();
      }
    });
  }

  /**
   * The first answer of a request (a real one or the connection failure); later ones are dropped.
   * It completes on that answer: the connection's closing handshake goes on without the caller.
   */
  async aiSocketAsk(path: AiSocketPath | string, chunks: readonly unknown[]): Promise<AiAnswer> {
    let socket: AiSocket | undefined;
    return new Promise<AiAnswer>((resolve) => {
      let first: AiAnswer | undefined;
      void this.aiSocketRequest(
        path,
        chunks,
        (answer) => {
          if (first !== undefined) return;
          first = answer as AiAnswer;
          resolve(first);
          // Nothing after the first answer is read, so the connection need not stay open.
          socket?.close();
        },
        (s) => {
          socket = s;
        },
      ).then(() => resolve(first ?? (AiConnectionFailure() as unknown as AiAnswer)));
    });
  }
}
