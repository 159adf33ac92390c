// The whole app of the end-to-end build, with a stand-in for the test-case editor until that
// editor exists: a web test case opens as its toolbar's run button over the file's text, so a
// run is started the way a user starts it (explorer, tab, RUN).
import { useEffect, useState } from "react";
import { FileType } from "../src/core/fileTypes";
import { registerEditor } from "../src/workspace/editorRegistry";
import { useProjectFs } from "../src/workspace/contexts";
import { slots } from "../src/workspace/slots";
import "../src/main";

function TestCaseStandIn({ file }: { file: { path: string; name: string } }) {
  const pfs = useProjectFs();
  const [text, setText] = useState("");
  useEffect(() => {
    void pfs?.readText(file.path).then((r) => setText(r.success ? r.data : ""));
  }, [pfs, file.path]);
  return (
    <div data-testid="test-case-stand-in" style={{ padding: 12, display: "flex", flexDirection: "column", gap: 12 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
        <strong style={{ flex: 1 }}>{file.name}</strong>
        <slots.RunButton tcPath={file.path} testType="web" showConfigAndRun />
      </div>
      <pre style={{ margin: 0, fontSize: 12, opacity: 0.8 }}>{text}</pre>
    </div>
  );
}

registerEditor(FileType.WEB_TEST_CASE, TestCaseStandIn);
