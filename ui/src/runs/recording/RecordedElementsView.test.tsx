// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { RecordedResult } from "../../core/recording/model";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { RecordedElementsView } from "./RecordedElementsView";

afterEach(cleanup);
registerKitIcons();

const NEW_PAGE = {
  fileName: "Cart.page.vqmx",
  filePath: `${PROJECT}/page/web/Cart.page.vqmx`,
  metaData: {},
  unsaved: true,
  elements: [{ name: "Buy", locatorType: "CSS", locator: "#buy", unsaved: true }],
};

describe("RecordedElementsView", () => {
  it.each<[string, RecordedResult, boolean]>([
    ["no new elements", { steps: [], pages: [], unMappedElements: [] }, false],
    ["a new element", { steps: [], pages: [NEW_PAGE], unMappedElements: [] }, true],
    ["an unmapped element", { steps: [], pages: [], unMappedElements: [NEW_PAGE.elements[0]] }, true],
  ])("shows the elements heading only with something under it: %s", (_name, result, shown) => {
    render(
      <KitThemeProvider mode="light">
        <RecordedElementsView
          pfs={fixtureProject().pfs}
          projectDir={PROJECT}
          mobile={false}
          result={result}
          setResult={() => undefined}
          onError={() => undefined}
        />
      </KitThemeProvider>,
    );
    expect(screen.queryByText("Recorded Page Element(s):") !== null).toBe(shown);
  });
});
