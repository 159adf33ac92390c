// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { bench, describe } from "vitest";
import {
  type GitGroup,
  buildGroups,
  buildStatusLists,
  outgoingCommitEntries,
  parseCommitRecords,
  parseRepoStatus,
} from "../src/core/git";
import { alignDiff, lineDiff } from "../src/core/gitDiff";
import { type PrFile, buildPrTree, filterPrTree, flattenPrTree } from "../src/core/gitPullRequests";
import { HistoryTable } from "../src/git/GitDialogs";
import { GitGroupsList } from "../src/git/GitPanel";
import { KitThemeProvider } from "../src/kit";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// 500 changed paths of a 10,000-file tree: modified, staged and modified, untracked.
const statusText = JSON.stringify(
  Array.from({ length: 500 }, (_, i) => ({
    [`suite${i % 40}/case-${i * 20}.web.tc.vqmx`]: i % 5 === 0 ? [2, 9] : i % 7 === 0 ? [8] : [9],
  })),
);
const history = Array.from({ length: 10000 }, (_, i) =>
  JSON.stringify({
    commit_id: i.toString(16).padStart(40, "0"),
    commit_message: `Change ${i}\n\nbody`,
    commit_time: "2024-03-05 14:07:09 UTC",
    commit_author: `Author ${i % 9}`,
  }),
);
const prFiles: PrFile[] = Array.from({ length: 3000 }, (_, i) => ({
  filename: `area${i % 12}/module${i % 50}/file-${i}.page.vqmx`,
  status: i % 3 ? "modified" : "added",
  additions: i % 17,
  deletions: i % 5,
  blobUrl: "",
}));
const bigText = Array.from({ length: 2000 }, (_, i) => `--Click on-- {{Page > el${i}}} `).join("\n");
const bigChanged = bigText.replace(/el(\d*5)\}/g, "element$1}");

function groupsNow(): GitGroup[] {
  const lists = buildStatusLists("/repo", parseRepoStatus(statusText));
  return buildGroups(lists, outgoingCommitEntries(history.slice(0, 20)));
}

const host = document.createElement("div");
document.body.appendChild(host);
const root = createRoot(host);
const noop = () => undefined;

describe("git panel", () => {
  bench("status text → entries and groups (500 changed)", () => {
    groupsNow();
  });
  bench("repaint of the groups after a change (500 changed)", () => {
    const groups = groupsNow();
    act(() =>
      root.render(
        <KitThemeProvider mode="dark">
          <GitGroupsList
            key={Math.random()}
            groups={groups}
            collapsed={{}}
            onToggle={noop}
            selectedKey={undefined}
            onOpen={noop}
            onStage={noop}
            onUnstage={noop}
            onDiscard={noop}
          />
        </KitThemeProvider>,
      ),
    );
  });
  bench("history of 10,000 commits: parse and first render", () => {
    const rows = parseCommitRecords(history);
    act(() =>
      root.render(
        <KitThemeProvider mode="dark">
          <HistoryTable key={Math.random()} rows={rows} />
        </KitThemeProvider>,
      ),
    );
  });
});

describe("pull request of 3,000 files", () => {
  const tree = buildPrTree(prFiles);
  let n = 0;
  bench("tree", () => {
    flattenPrTree(buildPrTree(prFiles));
  });
  bench("filter per keystroke", () => {
    flattenPrTree(filterPrTree(tree, `file-${n++ % 300}`));
  });
});

describe("diff view", () => {
  bench("line diff of a 2,000-line file, aligned", () => {
    alignDiff(lineDiff(bigText, bigChanged));
  });
});
