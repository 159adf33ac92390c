// Waits in component tests allow for a loaded machine: lazily loaded editors and the widget kit
// can take seconds to first render when many test files run at once.
import { configure } from "@testing-library/dom";

configure({ asyncUtilTimeout: 25000 });
