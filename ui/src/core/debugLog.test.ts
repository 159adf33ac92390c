import { execFileSync, spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { cbc } from "@noble/ciphers/aes.js";
import { md5 } from "@noble/hashes/legacy.js";
import { describe, expect, test } from "vitest";
import {
  DebugLog,
  type DebugLogFiles,
  REDACTED,
  decryptLogLine,
  encryptLogLine,
  evpBytesToKey,
  isPathSegment,
  md5Into,
  redactLogText,
} from "./debugLog";
import { MemoryFileSystem } from "./memoryFileSystem";

const PASS = "3f9a0c7d21be";
const interop = path.resolve(__dirname, "../../../tests/interop/openssl_enc.py");

function python(mode: "encrypt" | "decrypt", passphrase: string, input: string[]): string[] {
  const run = spawnSync("/usr/bin/python3", [interop, mode, passphrase], {
    input: JSON.stringify(input),
    encoding: "utf-8",
  });
  if (run.status !== 0) throw new Error(run.stderr);
  return JSON.parse(run.stdout) as string[];
}

/** The memory file system with an append mode that records its calls. */
function memoryFiles(fs = new MemoryFileSystem()) {
  const appends: string[] = [];
  const files: DebugLogFiles = {
    exists: (p) => fs.exists(p),
    readTextFile: (p) => fs.readTextFile(p),
    appendTextFile: async (p, text) => {
      appends.push(text);
      fs.put(p, (fs.text(p) ?? "") + text);
    },
    mkdir: (p) => fs.mkdir(p),
    remove: (p) => fs.remove(p),
    listDir: async (p) => (await fs.readDir(p)).map((e) => e.path),
  };
  return { fs, files, appends };
}

const makeLog = (files: DebugLogFiles, passphrase = PASS) =>
  new DebugLog({
    files,
    appDataDir: "/data/kestrion",
    appCacheDir: "/cache/kestrion",
    passphrase: () => passphrase,
    yieldToLoop: async () => undefined,
  });

describe("line encryption", () => {
  test("EVP_BytesToKey matches OpenSSL's known answer", () => {
    // openssl enc -aes-256-cbc -md md5 -pass pass:password -S 0001020304050607 -P
    const { key, iv } = evpBytesToKey(new TextEncoder().encode("password"), Uint8Array.from([0, 1, 2, 3, 4, 5, 6, 7]));
    const hex = (b: Uint8Array) =>
      Array.from(b, (x) => x.toString(16).padStart(2, "0"))
        .join("")
        .toUpperCase();
    expect(hex(key)).toBe("B03096345E805D3AA4392D2E72791DFB13E12D3F61094A3FC347ACE86B99ADA6");
    expect(hex(iv)).toBe("ACDE38B46073EEF81840283E44A4B22A");
  });

  test.each([["plain words"], [""], ["üñïçødé ✓ and 日本語"], ["x".repeat(16)], ["y".repeat(10_000)], ["line\nbreak"]])(
    "round trip %#",
    (text) => {
      const line = encryptLogLine(text, PASS);
      expect(line.startsWith("U2FsdGVkX1")).toBe(true); // Base64 of "Salted__"
      expect(decryptLogLine(line, PASS)).toBe(text);
    },
  );

  test("two encryptions of one text differ by their salt", () => {
    expect(encryptLogLine("same", PASS)).not.toBe(encryptLogLine("same", PASS));
  });

  test.each([
    ["not base64 at all !", "not base64 at all !"],
    ["", ""],
    ["aGVsbG8gd29ybGQ=", "aGVsbG8gd29ybGQ="],
  ])("a line that does not decrypt is kept: %j", (line, expected) => {
    expect(decryptLogLine(line, PASS)).toBe(expected);
  });

  test("the wrong passphrase keeps the line as it is", () => {
    const line = encryptLogLine("secret text", PASS);
    const out = decryptLogLine(line, "000000000000");
    expect(out === line || out !== "secret text").toBe(true);
  });

  test("interop with an independent implementation, both ways", () => {
    const texts = ["hello", "", "ünïcode ✓", "z".repeat(33)];
    expect(
      python(
        "decrypt",
        PASS,
        texts.map((t) => encryptLogLine(t, PASS)),
      ),
    ).toEqual(texts);
    expect(python("encrypt", PASS, texts).map((l) => decryptLogLine(l, PASS))).toEqual(texts);
  }, 30_000);
});

describe("the hash and cipher against the library's own", () => {
  const bytes = (n: number, seed: number) => Uint8Array.from({ length: n }, (_, i) => (i * 31 + seed * 7) & 0xff);

  test.each([0, 1, 20, 36, 55, 56, 63, 64, 65, 119, 120, 200, 1000])("MD5 of %i bytes", (n) => {
    const out = new Uint8Array(20);
    md5Into(bytes(n, n), out, 2);
    expect(out.subarray(2, 18)).toEqual(md5(bytes(n, n)));
  });

  test.each([0, 1, 15, 16, 17, 31, 32, 100, 4096])("a line of %i bytes is byte for byte the plain CBC form", (n) => {
    const text = "q".repeat(n);
    const salt = bytes(8, n);
    const { key, iv } = evpBytesToKey(new TextEncoder().encode(PASS), salt);
    const expected = new Uint8Array([
      ...new TextEncoder().encode("Salted__"),
      ...salt,
      ...cbc(key, iv).encrypt(new TextEncoder().encode(text)),
    ]);
    const line = encryptLogLine(text, PASS, salt);
    expect(Uint8Array.from(atob(line), (c) => c.charCodeAt(0))).toEqual(expected);
    expect(decryptLogLine(line, PASS)).toBe(text);
  });

  test("a line whose padding is broken is kept as it is", () => {
    const salt = bytes(8, 1);
    const { key, iv } = evpBytesToKey(new TextEncoder().encode(PASS), salt);
    const sealed = cbc(key, iv, { disablePadding: true }).encrypt(new Uint8Array(16).fill(0x11));
    const line = btoa(String.fromCharCode(...new TextEncoder().encode("Salted__"), ...salt, ...sealed));
    expect(decryptLogLine(line, PASS)).toBe(line);
  });
});

describe("redaction", () => {
  test.each([
    ['{"access_token":"eyJhbGciOi.abc","x":1}', `{"access_token":"${REDACTED}","x":1}`],
    ["refresh_token=r-123&next=1", `refresh_token=${REDACTED}&next=1`],
    ["accessToken: tok123 more", `accessToken: ${REDACTED} more`],
    ["qzp run --token=abc.def --debug true", `qzp run --token=${REDACTED} --debug true`],
    ['qzp --token="a b" x', `qzp --token=${REDACTED} x`],
    ["Authorization: Basic dXNlcjpwYXNz", `Authorization: ${REDACTED}`],
    ['{"Authorization": "Bearer abc.def"}', `{"Authorization": "${REDACTED}"}`],
    ["curl -H 'X: Bearer abcdefgh123'", `curl -H 'X: Bearer ${REDACTED}'`],
    ["--token-path /home/u/.cache", "--token-path /home/u/.cache"],
    ["nothing secret here", "nothing secret here"],
  ])("%s", (text, expected) => {
    expect(redactLogText(text)).toBe(expected);
  });
});

test.each([
  ["p-1", true],
  ["", false],
  [".", false],
  ["..", false],
  ["../etc", false],
  ["a/b", false],
  ["a\\b", false],
])("project id %j is one path segment: %s", (id, ok) => {
  expect(isPathSegment(id)).toBe(ok);
});

describe("the log file", () => {
  test("appends one call per batch; blank texts become empty lines; tokens never reach the file", async () => {
    const { fs, files, appends } = memoryFiles();
    const log = makeLog(files);
    await log.append(["first", "  ", "Authorization: Bearer sekrit"]);
    await log.append(["second"]);
    expect(appends).toHaveLength(2);
    const raw = fs.text("/data/kestrion/.debug-logs")!;
    expect(raw.split("\n")[1]).toBe("");
    expect(raw).not.toContain("first");
    expect(await log.readLines()).toEqual(["first", "", `Authorization: ${REDACTED}`, "second"]);
  });

  test("a line whose encryption fails is dropped, never written in clear", async () => {
    const { fs, files } = memoryFiles();
    const badPass = {
      toString: () => {
        throw new Error("no key");
      },
    } as unknown as string;
    const log = new DebugLog({
      files,
      appDataDir: "/data/kestrion",
      appCacheDir: "",
      passphrase: () => badPass,
      yieldToLoop: async () => undefined,
    });
    await log.append(["visible?"]);
    expect(fs.text("/data/kestrion/.debug-logs") ?? "").not.toContain("visible");
  });

  test("overlapping appends keep every line in order", async () => {
    const { files } = memoryFiles();
    // The slow first write would let a read-modify-write lose the second batch.
    let first = true;
    const slow: DebugLogFiles = {
      ...files,
      appendTextFile: async (p, t) => {
        if (first) {
          first = false;
          await new Promise((r) => setTimeout(r, 20));
        }
        return files.appendTextFile(p, t);
      },
    };
    const log = makeLog(slow);
    await Promise.all([log.append(["a1", "a2"]), log.append(["b1"]), log.append(["c1"])]);
    expect(await log.readLines()).toEqual(["a1", "a2", "b1", "c1"]);
  });

  test("clear removes the file; a missing file is no error", async () => {
    const { fs, files } = memoryFiles();
    const log = makeLog(files);
    await log.clear();
    await log.append(["x"]);
    await log.clear();
    expect(await fs.exists("/data/kestrion/.debug-logs")).toBe(false);
    expect(await log.collect("sys", "p-1")).toBe("");
  });
});

describe("collectDebugLogs", () => {
  const sep = "\n" + "=".repeat(62) + "\n";
  const part = (p: string, listing: string) => `\n::::: ${p} :::::\n${listing}\n`;

  test.each([
    {
      name: "all folders present",
      setup: (fs: MemoryFileSystem) => {
        fs.put("/data/kestrion/.dependencies/qzp", "");
        fs.put("/data/kestrion/.target/p-1/run.json", "");
        fs.put("/cache/kestrion/t", "");
      },
      id: "p-1",
      folders: [
        part("/data/kestrion/.dependencies", "/data/kestrion/.dependencies/qzp"),
        part("/data/kestrion/.target", "/data/kestrion/.target/p-1"),
        part("/data/kestrion/.target/p-1", "/data/kestrion/.target/p-1/run.json"),
        part("/cache/kestrion", "/cache/kestrion/t"),
      ],
    },
    {
      name: "missing folders",
      setup: () => undefined,
      id: "p-1",
      folders: [
        part("/data/kestrion/.dependencies", "Folder not present!"),
        part("/data/kestrion/.target", "Folder not present!"),
        part("/data/kestrion/.target/p-1", "Folder not present!"),
        part("/cache/kestrion", "Folder not present!"),
      ],
    },
    {
      name: "a project id that climbs out is never listed",
      setup: (fs: MemoryFileSystem) => fs.put("/data/kestrion/secret/x", ""),
      id: "../secret",
      folders: [
        part("/data/kestrion/.dependencies", "Folder not present!"),
        part("/data/kestrion/.target", "Folder not present!"),
        part("/data/kestrion/.target/../secret", "Folder not present!"),
        part("/cache/kestrion", "Folder not present!"),
      ],
    },
  ])("$name", async ({ setup, id, folders }) => {
    const { fs, files } = memoryFiles();
    setup(fs);
    const log = makeLog(files);
    await log.append(["one", "two"]);
    const report = await log.collect('{"os":"linux"}', id);
    expect(report).toBe(
      `${sep}SYSTEM INFO${sep}\n{"os":"linux"}\n` +
        `${sep}FOLDER INFO${sep}\n${folders.join("\n")}\n` +
        `${sep}LOGS${sep}\none\ntwo\n`,
    );
    expect(decryptLogLine(await log.collectEncrypted('{"os":"linux"}', id), PASS)).toBe(report);
  });
});

test.each([[0], [15], [16], [17], [1000], [70_000]])(
  "a large text encrypted in pieces is one enc text (%i bytes)",
  async (n) => {
    const { encryptLargeText } = await import("./debugLog");
    const text = "é".repeat(Math.floor(n / 2)) + "x".repeat(n % 2);
    const line = await encryptLargeText(text, PASS, async () => undefined, 64);
    expect(decryptLogLine(line, PASS)).toBe(text);
    if (n === 1000) expect(python("decrypt", PASS, [line])).toEqual([text]);
  },
  30_000,
);

test("parts sealed a piece at a time decrypt to their joined text", async () => {
  const { encryptTextParts } = await import("./debugLog");
  const parts = ["", "head ✓\n", ...Array.from({ length: 5000 }, (_, i) => `line ${i} ü日\n`), "tail"];
  const line = await encryptTextParts(parts, PASS, async () => undefined, 64);
  expect(decryptLogLine(line, PASS)).toBe(parts.join(""));
});

describe("lines the log reads back", () => {
  const salt = Uint8Array.of(9, 8, 7, 6, 5, 4, 3, 2);
  /** An "enc" line around raw plain bytes (not necessarily UTF-8). */
  const sealBytes = (plain: Uint8Array, passphrase = PASS) => {
    const { key, iv } = evpBytesToKey(new TextEncoder().encode(passphrase), salt);
    const raw = new Uint8Array([...new TextEncoder().encode("Salted__"), ...salt, ...cbc(key, iv).encrypt(plain)]);
    return btoa(String.fromCharCode(...raw));
  };

  test.each([
    ["ascii", [0x61, 0x62]],
    ["two-byte", [0xc3, 0xa9]],
    ["overlong two-byte", [0xc0, 0xaf]],
    ["three-byte", [0xe2, 0x9c, 0x93]],
    ["overlong three-byte", [0xe0, 0x80, 0xaf]],
    ["surrogate", [0xed, 0xa0, 0x80]],
    ["last before surrogates", [0xed, 0x9f, 0xbf]],
    ["four-byte", [0xf0, 0x9f, 0x98, 0x80]],
    ["above U+10FFFF", [0xf4, 0x90, 0x80, 0x80]],
    ["cut short", [0x61, 0xe2, 0x9c]],
    ["lone continuation", [0x80]],
    ["byte-order mark", [0xef, 0xbb, 0xbf, 0x61]],
  ])("decrypted bytes count as text exactly as a strict UTF-8 decoder takes them: %s", (_, bytes) => {
    const plain = Uint8Array.from(bytes);
    const line = sealBytes(plain);
    let expected = line;
    try {
      expected = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(plain);
    } catch {
      // not text: the line stays as it is
    }
    expect(decryptLogLine(line, PASS)).toBe(expected);
  });

  test("the shared report holds what the plain one does, odd lines included", async () => {
    const { fs, files } = memoryFiles();
    const log = makeLog(files);
    const long = "ü".repeat(40_000) + "😀".repeat(20_000);
    await log.append(["first", long, "日本語 ✓"]);
    const path = "/data/kestrion/.debug-logs";
    const odd = [
      "not base64 at all !",
      sealBytes(new TextEncoder().encode("from another key"), "000000000000"),
      sealBytes(Uint8Array.of(0xff, 0xfe)),
      "  " + encryptLogLine("spaced", PASS) + "  ",
      "x".repeat(70_000) + "😀",
    ];
    fs.put(path, fs.text(path)! + odd.join("\n") + "\n\n");
    await log.append(["last"]);
    const lines = await log.readLines();
    expect(lines).toEqual(["first", long, "日本語 ✓", ...odd.slice(0, 3), "spaced", odd[4], "", "last"]);
    const report = await log.collect("{}", "p-1");
    const shared = await log.collectEncrypted("{}", "p-1");
    expect(decryptLogLine(shared, PASS)).toBe(report);
    expect(python("decrypt", PASS, [shared])).toEqual([report]);
    expect(report.endsWith(lines!.join("\n") + "\n")).toBe(true);
  }, 30_000);
});

describe("appends while a write is under way", () => {
  function slowFiles() {
    const { fs, files, appends } = memoryFiles();
    let release: () => void = () => undefined;
    let held = true;
    const gate = new Promise<void>((r) => (release = r));
    let entered: () => void = () => undefined;
    const writing = new Promise<void>((r) => (entered = r));
    const slow: DebugLogFiles = {
      ...files,
      appendTextFile: async (p, t) => {
        if (held) {
          held = false;
          entered();
          await gate;
        }
        return files.appendTextFile(p, t);
      },
    };
    // `writing`: the first write has begun and is held.
    return { fs, files: slow, appends, writing, release: () => release() };
  }

  test("go out together in the next write, in order", async () => {
    const { files, appends, writing, release } = slowFiles();
    const log = makeLog(files);
    const first = log.append(["a"]);
    await writing;
    const rest = [log.append(["b1", "b2"]), log.append(["c"]), log.append(["d"])];
    release();
    expect(await Promise.all([first, ...rest])).toEqual(Array(4).fill({ success: true }));
    expect(appends).toHaveLength(2);
    expect(await log.readLines()).toEqual(["a", "b1", "b2", "c", "d"]);
  });

  test("never jump over a clear asked for before them", async () => {
    const { files, writing, release } = slowFiles();
    const log = makeLog(files);
    const first = log.append(["before"]);
    await writing;
    const queued = log.append(["queued before the clear"]);
    const cleared = log.clear();
    const after = log.append(["after"]);
    release();
    await Promise.all([first, queued, cleared, after]);
    expect(await log.readLines()).toEqual(["after"]);
  });

  test("a folder that went away is made again", async () => {
    const { fs, files } = memoryFiles();
    let made = 0;
    const log = makeLog({
      ...files,
      mkdir: async (p) => {
        made++;
        return files.mkdir(p);
      },
      appendTextFile: async (p, t) => {
        if (made < 2 && (await fs.exists("/data/kestrion/.debug-logs"))) throw new Error("No such file or directory");
        return files.appendTextFile(p, t);
      },
    });
    await log.append(["one"]);
    expect(await log.append(["two"])).toEqual({ success: true });
    expect(made).toBe(2);
    expect(await log.readLines()).toEqual(["one", "two"]);
  });
});

test.skipIf(!existsSync("/usr/bin/openssl"))(
  "lines and a shared report decrypt with the openssl command",
  async () => {
    const { encryptTextParts } = await import("./debugLog");
    const openssl = (input: string) =>
      execFileSync(
        "/usr/bin/openssl",
        ["enc", "-d", "-aes-256-cbc", "-md", "md5", "-a", "-A", "-pass", `pass:${PASS}`],
        {
          input,
          maxBuffer: 1 << 26,
        },
      ).toString("utf-8");
    for (const text of ["hello", "ünï ✓", "x".repeat(1000)]) expect(openssl(encryptLogLine(text, PASS))).toBe(text);
    const parts = Array.from({ length: 20_000 }, (_, i) => `line ${i} ✓\n`);
    expect(openssl(await encryptTextParts(parts, PASS, async () => undefined))).toBe(parts.join(""));
  },
  30_000,
);
