import { bench, describe } from "vitest";
import { groupsOfText, listProjectConstants, saveConstants } from "../src/core/constants";
import { PROJECT, fixtureProject } from "../src/core/testing/fixtureProject";

const constants = (n: number, prefix: string) =>
  Array.from({ length: n }, (_, i) => ({ name: `${prefix}${i}`, type: "text", value: `v${i}` }));
const big = JSON.stringify(
  Array.from({ length: 10 }, (_, g) => ({
    environments: [g === 0 ? "default" : `env${g}`],
    isDefault: g === 0,
    constants: constants(500, "c"),
  })),
  null,
  4,
);
const BIG = `${PROJECT}/global-data/constants/big.const.vqmx`;
const many: Record<string, string> = {};
for (let f = 0; f < 100; f++)
  many[`${PROJECT}/global-data/constants/many/f${f}.const.vqmx`] = JSON.stringify([
    { environments: ["default"], isDefault: true, constants: constants(200, "k") },
  ]);

describe("constants", () => {
  bench("read a 10 x 500 constants file", () => {
    groupsOfText(big);
  });
  const { pfs } = fixtureProject({ [BIG]: big });
  let n = 0;
  bench("save one constant into a 10 x 500 file (in memory)", async () => {
    await saveConstants(pfs, "global-data/constants/big.const.vqmx", [PROJECT], "env5", [
      { name: "c250", type: "text", value: `x${n++}` },
    ]);
  });
  const project = fixtureProject(many);
  bench(
    "list the variables of 100 files x 200 constants (in memory)",
    async () => {
      await listProjectConstants(project.pfs, PROJECT);
    },
    { iterations: 5 },
  );
});
