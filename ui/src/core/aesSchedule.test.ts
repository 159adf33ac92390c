import { unsafe as aes } from "@noble/ciphers/aes.js";
import { describe, expect, it } from "vitest";
import { expandDecKey256Into, expandKey256Into } from "./aesSchedule";

describe("AES-256 key schedules", () => {
  const keys = [
    new Uint8Array(32),
    new Uint8Array(32).fill(0xff),
    Uint8Array.from({ length: 32 }, (_, i) => i),
    ...Array.from({ length: 20 }, () => crypto.getRandomValues(new Uint8Array(32))),
  ];

  it.each(keys.map((k) => [Buffer.from(k).toString("hex"), k]))("match noble's for %s", (_, key) => {
    const xk = new Uint32Array(60);
    const scratch = new Uint32Array(60);
    expandKey256Into(key, xk);
    expect(xk).toEqual(aes.expandKeyLE(key));
    expandDecKey256Into(key, xk, scratch);
    expect(xk).toEqual(aes.expandKeyDecLE(key));
    expect(scratch.every((w) => w === 0)).toBe(true);
  });

  it("encrypt the FIPS-197 example block", () => {
    const key = Uint8Array.from({ length: 32 }, (_, i) => i);
    const plain = Buffer.from("00112233445566778899aabbccddeeff", "hex");
    const xk = new Uint32Array(60);
    expandKey256Into(key, xk);
    const w = new Uint32Array(plain.buffer.slice(plain.byteOffset, plain.byteOffset + 16));
    const r = aes.encrypt(xk, w[0], w[1], w[2], w[3]);
    expect(Buffer.from(Uint32Array.of(r.s0, r.s1, r.s2, r.s3).buffer).toString("hex")).toBe(
      "8ea2b7ca516745bfeafc49904b496089",
    );
  });
});
