// Runs of the vector index program for the AI features: in `.dependencies`, with the user's token,
// one after another, output gathered into the debug log when asked.
import { CompanionProgram } from "../core/companions";
import { SerialRunner, type VectorIndexRequest, runVectorIndex } from "../core/ai/vectorIndex";
import { companionInstallDir, spawnCompanion } from "../platform/companions";
import { exists, mkdir } from "../platform/fs";
import { appendDebugLog } from "../workspace/reports/debugLogService";
import { webClient } from "../workspace/services";

const serial = new SerialRunner();

export type VectorIndexCall = Omit<VectorIndexRequest, "token">;

export function vectorIndex(request: VectorIndexCall): Promise<unknown> {
  return serial.run(async () => {
    const cwd = await companionInstallDir();
    if (!(await exists(cwd))) await mkdir(cwd, { recursive: true });
    const token = (await webClient.accessToken()) ?? "";
    return runVectorIndex(
      {
        spawn: (args, handlers) =>
          new Promise((resolve) => {
            void spawnCompanion(
              CompanionProgram.VECTOR_DB,
              args,
              {
                onStdout: handlers.onStdout,
                onStderr: handlers.onStderr,
                onClose: () => resolve({ success: true }),
                onError: (text) => resolve({ success: false, error: text }),
              },
              cwd,
            ).then((started) => {
              if (!started.success) resolve({ success: false, error: started.error });
            });
          }),
        debugLog: (texts) => appendDebugLog(texts),
      },
      { ...request, token },
    );
  });
}
