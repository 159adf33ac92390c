// The function list of a page's "Functions" tab: the shared list with source "page" over the
// project's step services (loaded with the page editor's Functions tab only).
import { fileTypeOfPath } from "../../../core/fileTypes";
import { type PageElement, type PageFunction, pageTestTypeOf } from "../../../core/page";
import { StepListServicesContext } from "../testCase/steps";
import { useStepServices } from "./CustomFunctionsEditor";
import { FunctionListEditor, type FunctionListEditorProps } from "./FunctionListEditor";

export default function PageFunctionList(props: {
  functions: PageFunction[];
  filePath: string;
  onSave: (functions: PageFunction[]) => Promise<boolean> | boolean | void;
  elements: PageElement[];
  source: "page" | "api";
  availableOs?: string[];
}) {
  const services = useStepServices();
  // A mobile page's functions take mobile steps and may have one implementation per system.
  const testType = pageTestTypeOf(fileTypeOfPath(props.filePath));
  const list = (
    <FunctionListEditor
      functions={props.functions}
      filePath={props.filePath}
      onSave={props.onSave as FunctionListEditorProps["onSave"]}
      elements={props.elements.map((e) => e.name).filter((n) => n !== "")}
      source={props.source}
      sourceType={props.source === "page" ? "page" : undefined}
      availableOs={props.availableOs}
      testTypeOf={() => testType}
    />
  );
  return services ? <StepListServicesContext.Provider value={services}>{list}</StepListServicesContext.Provider> : list;
}
