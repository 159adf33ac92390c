import { bench, describe } from "vitest";
import type { ProjectPages } from "../src/core/recording/elements";
import { recordedEventToSteps } from "../src/core/recording/eventToSteps";
import { type RecordedEvent, type RecordedPage, emptyRecorderState } from "../src/core/recording/model";

// A project of 100 pages with 50 elements each and a recording of 1,000 events (typing, clicks,
// page changes): the cost of the 1,001st event, which normalises and matches the whole list again.
const pages: RecordedPage[] = Array.from({ length: 100 }, (_, p) => ({
  fileName: `Page${p}.page.vqmx`,
  filePath: `/p/page/web/Page${p}.page.vqmx`,
  metaData: { recorderName: `Page ${p}` },
  elements: Array.from({ length: 50 }, (_, e) => ({
    name: `el${e}`,
    locatorType: "CSS",
    locator: `#p${p}-e${e}`,
    backupLocators: [{ locatorType: "XPATH", locator: `//div[@id='p${p}-e${e}']` }],
  })),
}));
const project: ProjectPages = { pageDir: "/p/page", testType: "web", pages };
const random = { int: (min: number) => min, id: (n: number) => "b".repeat(n) };

function event(i: number): RecordedEvent {
  const p = i % 100;
  const target = i % 7 === 0 ? `#new-${i}` : `#p${p}-e${i % 50}`;
  const base = { target, locatorType: "CSS", name: i % 7 === 0 ? `New ${i}` : `el${i % 50}`, page: `Page ${p}`, time: i * 300 };
  switch (i % 4) {
    case 0:
      return { ...base, action: "keydown", key: "a" };
    case 1:
      return { ...base, action: "input", value: `v${i}` };
    default:
      return { ...base, action: "click" };
  }
}

let state = emptyRecorderState();
for (let i = 0; i < 1000; i++) state = recordedEventToSteps(event(i), state, { project, random }).state;

describe("recording", () => {
  bench("one more event after 1,000 on 100 pages of 50 elements", () => {
    recordedEventToSteps(event(1000), state, { project, random });
  });
});
