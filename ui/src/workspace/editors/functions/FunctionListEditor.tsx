// The functions of one file (a page's, a collection's APIs, custom functions): search, panels,
// the error bar and the footer. Renames rewrite the callers in the project's other files.
import type { ReactNode } from "react";
import type { ApiFunction } from "../../../core/apiCollection";
import { canPasteFunction, collapseFunction, expandFunctionByHand, isNewFunction } from "../../../core/functionList";
import type { PageFunction } from "../../../core/page";
import { findUsages } from "../../../core/usages";
import { Button, ButtonVariant, MessageBar, SearchBox } from "../../../kit";
import { DeleteWithUsagesDialog } from "../testCase/steps";
import { FunctionEditModeContext, FunctionPanel, functionHasError } from "./FunctionPanel";
import type { FunctionListEditorProps } from "./functionListTypes";
import { useFunctionList } from "./useFunctionList";

export type { FunctionListEditorProps } from "./functionListTypes";

export function errorFunctionsText(names: readonly string[]): string {
  return "Error in function" + (names.length > 1 ? "s" : "") + ": " + names.join(", ");
}

export function FunctionListEditor(props: FunctionListEditorProps) {
  const { functions, filePath, elements, source, availableOs, sourceType, renderApiBody } = props;
  const list = useFunctionList(props);
  const { pfs, project } = list;

  const query = list.search.trim().toLowerCase();
  const errorNames = functions.filter(functionHasError).map((f) => f.name);
  const pasteAllowed = canPasteFunction(list.clipboard, source);

  return (
    <FunctionEditModeContext.Provider value={list.editCtx}>
      <div data-testid="function-list-editor" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
        {functions.length > 1 && (
          <div style={{ maxWidth: 320 }}>
            <SearchBox
              onTextChange={list.setSearch}
              placeholder={source === "api" ? "Search APIs" : "Search functions"}
            />
          </div>
        )}
        {errorNames.length > 0 && <MessageBar type="error">{errorFunctionsText(errorNames)}</MessageBar>}
        {functions.map((fn, index) => {
          if (query !== "" && !fn.name.toLowerCase().includes(query)) return null;
          const isNew = isNewFunction(fn, source) || list.fresh.has(fn.name);
          return (
            <FunctionPanel
              key={`${index}`}
              pageFunction={fn}
              functionKey={`${filePath}#${index}`}
              functionIndex={index}
              commitFunction={(f) => list.commit(index, f)}
              onFunctionDeleted={() => void list.remove(index)}
              onCopy={() =>
                list.setClipboard({ type: source === "api" ? "api" : "page_fn", data: structuredClone(fn) })
              }
              elements={elements}
              currentPagePath={filePath}
              source={source}
              sourceType={sourceType ?? (source === "page" ? "page" : undefined)}
              testType={list.testType(fn)}
              error={list.errors[index] || undefined}
              expanded={isNew || list.expandedNames.has(fn.name)}
              onExpandChange={(on) =>
                list.savePrefs((rec) =>
                  on ? expandFunctionByHand(rec, filePath, fn.name) : collapseFunction(rec, filePath, fn.name),
                )
              }
              disableFeatures={{ availableOs }}
              renderApiBody={renderApiBody as (fn: ApiFunction, onChange: (fn: ApiFunction) => void) => ReactNode}
              localVars={list.localVars}
              renderDelete={(name, done) =>
                pfs ? (
                  <DeleteWithUsagesDialog
                    name={name}
                    testType={list.testType(fn)}
                    findUsages={() =>
                      findUsages(pfs.fs, pfs.env.commands, project.path, {
                        kind: list.kind,
                        filePath,
                        name,
                        customFnType:
                          sourceType === "custom" ? ((fn as PageFunction).customType ?? "Common") : undefined,
                      })
                    }
                    onDelete={() => done(true)}
                    onDismiss={() => done(false)}
                  />
                ) : null
              }
            />
          );
        })}
        <div data-testid="function-list-footer" style={{ display: "flex", gap: 6, flexWrap: "wrap", padding: "4px 0" }}>
          <Button
            variant={ButtonVariant.action2}
            text={source === "api" ? "+ Add API" : "+ Add Function"}
            onClick={() => void list.add()}
          />
          {props.footerExtra}
          {pasteAllowed && (
            <Button
              variant={ButtonVariant.action2}
              text={source === "api" ? "+ Paste Copied API" : "+ Paste copied Function"}
              onClick={() => void list.paste()}
            />
          )}
        </div>
      </div>
    </FunctionEditModeContext.Provider>
  );
}
