import { useEffect, useState } from "react";
import { type ProjectConfig, readProjectConfig } from "../../core/project";
import { Button, ButtonVariant, Icon, LoadingScreen, Text, useTheme } from "../../kit";
import { emit } from "../../platform/events";
import { ProjectContext, useUserPreference } from "../contexts";
import { appStores, webClient } from "../services";
import { slots } from "../slots";

/** Loads the open project: the file's id, then the web service's record of it. */
export async function loadProject(dir: string): Promise<{ project: ProjectConfig } | { error: string }> {
  const { pfs } = await appStores();
  const config = await readProjectConfig(pfs, dir);
  if (!config?.id) return { error: "Invalid config" };
  const web = (await webClient.fetchWebProjects()).find((p) => p.id === config.id);
  if (!web) return { error: `You do not have access to the project id ${config.id}` };
  return {
    project: {
      ...config,
      automationTypes: web.automationTypes,
      name: web.name,
      testCaseManagementConfig: web.testCaseManagementConfig,
      setupComplete: web.setupComplete,
      mode: web.mode,
    },
  };
}

export function ProjectSetupScreen() {
  const palette = useTheme();
  const { userPreference } = useUserPreference();
  const dir = userPreference.lastOpenProject;
  const [state, setState] = useState<{ project?: ProjectConfig; error?: string }>({});
  useEffect(() => {
    let live = true;
    setState({});
    loadProject(dir).then((r) => live && setState("error" in r ? { error: r.error } : { project: r.project }));
    return () => {
      live = false;
    };
  }, [dir]);

  if (state.error) {
    return (
      <div
        data-testid="project-error"
        style={{
          height: "100vh",
          display: "flex",
          flexDirection: "column",
          alignItems: "center",
          justifyContent: "center",
          gap: 18,
          background: palette.mainBg,
          padding: 24,
          textAlign: "center",
        }}
      >
        <Icon name="action-warning" size={44} color="codeOrange" />
        <Text variant="largeSemilBold">{state.error}</Text>
        <Button
          variant={ButtonVariant.primary}
          text="Dismiss"
          onClick={() => {
            setState({});
            emit("close_project", null);
          }}
        />
      </div>
    );
  }
  if (!state.project) return <LoadingScreen message="Loading project..." />;
  const project = state.project;
  return (
    <ProjectContext.Provider value={project}>
      <slots.AiTestGenerationProvider>
        {project.setupComplete || project.mode === "agent" ? (
          <slots.MainScreen project={project} />
        ) : (
          <slots.OnboardingWizard onForceOpen={() => emit("close_project", null)} project={project} />
        )}
      </slots.AiTestGenerationProvider>
    </ProjectContext.Provider>
  );
}
