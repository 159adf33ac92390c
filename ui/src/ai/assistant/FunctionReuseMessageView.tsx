// One function-reuse message of the chat: the offer, the analysis and its outcome.
import { lazy, Suspense, useContext, useEffect, useMemo, useState } from "react";
import { type AiChatMessage, AiMessageStatus, testBaseName } from "../../core/ai/chatStore";
import { readSuggestions } from "../../core/ai/functionReuse";
import { lastComponent } from "../../core/fileSystem";
import { fileTypeOfPath } from "../../core/fileTypes";
import { DocPage, docsUrlOf } from "../../core/web/serviceConfig";
import { Button, ButtonVariant, Link, Text } from "../../kit";
import { openUrl } from "../../platform/opener";
import { ProjectContext, useFileOpen } from "../../workspace";
import { analyseFunctionReuse, chatStore, projectHasPageFunctions } from "./chatService";

const FunctionReuseDialog = lazy(() => import("./FunctionReuseDialog"));

export function FunctionReuseMessageView({ message }: { message: AiChatMessage }) {
  const project = useContext(ProjectContext);
  const { onFileOpen } = useFileOpen();
  const [hasFunctions, setHasFunctions] = useState<boolean | undefined>(undefined);
  const [dialog, setDialog] = useState(false);
  const filePath = message.filePath ?? "";
  const name = testBaseName(filePath);
  const count = useMemo(
    () =>
      message.status === AiMessageStatus.SUCCESS ? readSuggestions(message.data, Number.MAX_SAFE_INTEGER).length : 0,
    [message.status, message.data],
  );

  useEffect(() => {
    let live = true;
    void projectHasPageFunctions(project.path).then((has) => live && setHasFunctions(has));
    return () => {
      live = false;
    };
  }, [project.path]);

  const store = () => chatStore(project.id);
  const start = () => void store().then((s) => analyseFunctionReuse(project, message, s));
  const markRead = () => void store().then((s) => s.addOrUpdateMessage({ ...message, read: true }));
  const openTest = () => onFileOpen({ name: lastComponent(filePath), path: filePath, type: fileTypeOfPath(filePath) });
  const testLink = <Link onClick={openTest}>{name}</Link>;

  let body;
  switch (message.status) {
    case AiMessageStatus.NEW:
      body = (
        <Text variant="medium">
          {`You have successfully automated for ${name}. There could be re-usable functions that I can scan and add. Would you like to proceed?`}{" "}
          {!message.read && <Link onClick={start}>yes</Link>}
        </Text>
      );
      break;
    case AiMessageStatus.ANALYSING:
      body = message.read ? (
        <Text variant="medium">Analysing stopped for script {testLink}</Text>
      ) : (
        <div style={{ display: "flex", flexDirection: "column", gap: 6, alignItems: "flex-start" }}>
          <Text variant="medium">Analysing script for {testLink}</Text>
          <Text variant="small">This may take few minutes.</Text>
          <Button variant={ButtonVariant.secondary} text="Stop Analysing" onClick={markRead} />
        </div>
      );
      break;
    case AiMessageStatus.ERROR:
      body = <Text variant="medium">{`Function Suggestions Error for ${name} : ${message.errorMessage ?? ""}`}</Text>;
      break;
    case AiMessageStatus.INFO:
      body = (
        <Text variant="medium">
          {`${name} : ${message.errorMessage ?? ""}`}{" "}
          {hasFunctions === false && (
            <Link onClick={() => void openUrl(docsUrlOf(DocPage.CREATE_FUNCTION)).catch(() => undefined)}>
              Learn More
            </Link>
          )}
        </Text>
      );
      break;
    case AiMessageStatus.SUCCESS:
      body =
        count === 0 ? (
          <Text variant="medium">{`No reusable functions for File: ${name}`}</Text>
        ) : message.read ? (
          <Text variant="medium">{`Found ${count} reusable functions for test: ${name} and it was used in the test.`}</Text>
        ) : (
          <Text variant="medium">
            {`Found ${count} reusable functions for test: ${name}`} <Link onClick={() => setDialog(true)}>apply</Link>
          </Text>
        );
      break;
    default:
      body = <Text variant="medium">{name}</Text>;
  }
  return (
    <>
      {body}
      {dialog && (
        <Suspense fallback={null}>
          <FunctionReuseDialog message={message} onDismiss={() => setDialog(false)} />
        </Suspense>
      )}
    </>
  );
}
