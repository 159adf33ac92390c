// Runs of the vector index program for the AI features: in `.dependencies`, with the user's token,
// one after another, output gathered into the debug log when asked.
import { CompanionProgram } from "../core/companions";
import { SerialRunner, type VectorIndexRequest, runVectorIndex } from "../core/ai/vectorIndex";
import { companionInstallDir, spawnCompanion } from "../platform/companions";
import { exists, mkdir } from "../platform/fs";
import { appendDebugLog, webClient } from "../workspace";

const serial = new SerialRunner();

export type VectorIndexCall = Omit<VectorIndexRequest, "token">;

/**
 * `timeoutMs`: a run not finished by then is stopped and counts as finished with no result, so
 * a hanging search never holds up the runs queued after it.
 */
export function vectorIndex(request: VectorIndexCall, timeoutMs?: number): Promise<unknown> {
  return serial.run(async () => {
    const cwd = await companionInstallDir();
    if (!(await exists(cwd))) await mkdir(cwd, { recursive: true });
    const token = (await webClient.accessToken()) ?? "";
    return runVectorIndex(
      {
        spawn: (args, handlers) =>
          new Promise((resolve) => {
            let timer: ReturnType<typeof setTimeout> | undefined;
            const finish = (r: { success: true } | { success: false; error: string }) => {
              if (timer !== undefined) clearTimeout(timer);
              resolve(r);
            };
            void spawnCompanion(
              CompanionProgram.VECTOR_DB,
              args,
              {
                onStdout: handlers.onStdout,
                onStderr: handlers.onStderr,
                onClose: () => finish({ success: true }),
                onError: (text) => finish({ success: false, error: text }),
              },
              cwd,
            ).then((started) => {
              if (!started.success) return finish({ success: false, error: started.error });
              if (timeoutMs === undefined) return;
              timer = setTimeout(() => {
                handlers.onTimeout?.();
                void started.data.kill().catch(() => undefined);
                finish({ success: false, error: "timed out" });
              }, timeoutMs);
            });
          }),
        debugLog: (texts) => appendDebugLog(texts),
      },
      { ...request, token },
    );
  });
}
