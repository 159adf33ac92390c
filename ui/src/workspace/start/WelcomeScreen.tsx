import { useCallback, useEffect, useState } from "react";
import type { ProjectConfig } from "../../core/project";
import {
  AppPage,
  Button,
  ButtonVariant,
  CodeColor,
  Icon,
  MessageBar,
  Spinner,
  Text,
  useCommands,
  useTheme,
} from "../../kit";
import { open as openDialog } from "../../platform/dialog";
import { useUserPreference } from "../contexts";
import { appStores, webClient } from "../services";
import { slots } from "../slots";
import { checkPickedFile, folderName, openProjectAt } from "./projectOpening";

export function ThemeQuickSwitch() {
  const { userPreference, updateUserPreference } = useUserPreference();
  const dark = userPreference.theme === "dark";
  return (
    <Button
      variant={ButtonVariant.icon2}
      tooltip={dark ? "Switch to light theme" : "Switch to dark theme"}
      ariaLabel="Switch theme"
      iconProps={{ name: dark ? "Sunny" : "ClearNight", size: 16 }}
      onClick={() => void updateUserPreference((latest) => ({ ...latest, theme: dark ? "light" : "dark" }), true)}
      dataTestId="theme-switch"
    />
  );
}

function Card({
  icon,
  title,
  text,
  onClick,
  testId,
}: {
  icon: string;
  title: string;
  text: string;
  onClick: () => void;
  testId: string;
}) {
  const palette = useTheme();
  const [hover, setHover] = useState(false);
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onClick}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        flex: 1,
        display: "flex",
        flexDirection: "column",
        alignItems: "flex-start",
        justifyContent: "flex-start",
        textAlign: "left",
        cursor: "pointer",
        background: hover ? palette.secondaryHover : palette.mainBg,
        border: `1px solid ${hover ? palette.themePrimary : palette.lineGrey}`,
        borderRadius: 10,
        padding: "20px 20px 22px",
        color: palette.neutralPrimary,
        font: "inherit",
        transition: "border-color .12s, background .12s",
      }}
    >
      <div
        style={{
          width: 36,
          height: 36,
          borderRadius: 8,
          background: palette.themeLighter,
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          marginBottom: 14,
        }}
      >
        <Icon name={icon} size={18} color="themePrimary" />
      </div>
      <Text variant="largeSemilBold" block>
        {title}
      </Text>
      <div style={{ marginTop: 6 }}>
        <Text variant="small" codeVariant={CodeColor.grey}>
          {text}
        </Text>
      </div>
    </button>
  );
}

function SectionTitle({ children }: { children: React.ReactNode }) {
  return (
    <div style={{ marginBottom: 10, paddingLeft: 4 }}>
      <Text
        variant="smallSemiBold"
        codeVariant={CodeColor.grey}
        style={{ textTransform: "uppercase", letterSpacing: ".06em" }}
      >
        {children}
      </Text>
    </div>
  );
}

function RecentProjects({ projects, onOpen }: { projects: string[]; onOpen: (path: string) => void }) {
  const palette = useTheme();
  return (
    <section style={{ marginTop: 28 }} data-testid="recent">
      <SectionTitle>Recently Opened</SectionTitle>
      <div style={{ border: `1px solid ${palette.lineGrey}`, borderRadius: 10, overflow: "hidden" }}>
        {projects.map((p, i) => (
          <button
            type="button"
            key={p}
            onClick={() => onOpen(p)}
            data-testid="recent-project"
            style={{
              display: "flex",
              alignItems: "center",
              gap: 12,
              width: "100%",
              textAlign: "left",
              padding: "12px 16px",
              background: "transparent",
              border: "none",
              borderTop: i > 0 ? `1px solid ${palette.lineGrey}` : "none",
              color: palette.neutralPrimary,
              cursor: "pointer",
              font: "inherit",
            }}
            onMouseEnter={(e) => (e.currentTarget.style.background = palette.secondaryHover)}
            onMouseLeave={(e) => (e.currentTarget.style.background = "transparent")}
          >
            <Icon name="FolderOpen" size={16} color="iconGrey" />
            <span style={{ display: "flex", flexDirection: "column", minWidth: 0 }}>
              <Text variant="mediumSemiBold">{folderName(p)}</Text>
              <Text
                variant="small"
                codeVariant={CodeColor.grey}
                nowrap
                style={{ overflow: "hidden", textOverflow: "ellipsis" }}
              >
                {p}
              </Text>
            </span>
          </button>
        ))}
      </div>
    </section>
  );
}

function WebProjects({ projects }: { projects: ProjectConfig[] }) {
  const palette = useTheme();
  return (
    <section style={{ marginTop: 28 }} data-testid="web-projects">
      <SectionTitle>Your projects</SectionTitle>
      <div style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
        {projects.map((p) => (
          <span
            key={p.id}
            data-testid="web-project"
            style={{
              background: palette.explorerBg,
              border: `1px solid ${palette.lineGrey}`,
              borderRadius: 16,
              padding: "5px 12px",
              fontSize: 13,
            }}
          >
            {p.name}
          </span>
        ))}
      </div>
    </section>
  );
}

export function WelcomeScreen() {
  const palette = useTheme();
  const { userPreference, updateUserPreference } = useUserPreference();
  const [webProjects, setWebProjects] = useState<ProjectConfig[] | undefined>(undefined);
  const [wizard, setWizard] = useState(false);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const commands = useCommands();

  const logOut = async () => {
    setError("");
    const r = await commands.call("log_out");
    if (!r.success) setError(`Logging out failed: ${r.error}`);
  };

  useEffect(() => {
    let live = true;
    webClient.fetchWebProjects().then((list) => {
      if (!live) return;
      setWebProjects(list);
      if (!list.some((p) => p.setupComplete)) setWizard(true);
    });
    return () => {
      live = false;
    };
  }, []);

  const openAt = useCallback(
    async (path: string) => {
      setBusy(true);
      setError("");
      try {
        const { pfs } = await appStores();
        const failure = await openProjectAt(path, {
          pfs,
          fetchWebProjects: () => webClient.fetchWebProjects(),
          preferences: userPreference,
          update: updateUserPreference,
        });
        if (failure) setError(failure);
      } finally {
        setBusy(false);
      }
    },
    [userPreference, updateUserPreference],
  );

  const browse = async () => {
    setError("");
    const picked = await openDialog({
      title: "Choose qzp.json",
      multiple: false,
      filters: [{ name: "QZP config", extensions: ["json"] }],
    }).catch(() => null);
    if (!picked) return;
    const { pfs } = await appStores();
    const checked = await checkPickedFile(pfs, picked);
    if ("error" in checked) setError(checked.error);
    else await openAt(checked.dir);
  };

  if (wizard) return <slots.OnboardingWizard onForceOpen={() => setWizard(false)} />;

  return (
    <AppPage testId="welcome" title="Kestrion" titleExtra={<ThemeQuickSwitch />} onLogOut={() => void logOut()}>
      <main style={{ flex: 1, display: "flex", justifyContent: "center", padding: "56px 24px" }}>
        <div style={{ width: "100%", maxWidth: 640 }}>
          <section
            style={{
              background: palette.explorerBg,
              border: `1px solid ${palette.lineGrey}`,
              borderRadius: 14,
              padding: "30px 32px 32px",
            }}
          >
            <Text variant="h1" block>
              Welcome to Kestrion
            </Text>
            <div style={{ marginTop: 6, marginBottom: 24 }}>
              <Text variant="medium" codeVariant={CodeColor.grey}>
                Choose how you want to get started
              </Text>
            </div>
            {error && (
              <div style={{ marginBottom: 18 }} data-testid="welcome-error">
                <MessageBar type="error" onDismiss={() => setError("")}>
                  {error}
                </MessageBar>
              </div>
            )}
            <div style={{ display: "flex", gap: 16 }}>
              <Card
                testId="setup-new"
                icon="action-plus"
                title="Setup New Project"
                text="Setup a Kestrion project from scratch"
                onClick={() => setWizard(true)}
              />
              <Card
                testId="browse"
                icon="FolderOpen"
                title="Browse Project"
                text="Open an existing Kestrion project (select qzp.json file)"
                onClick={() => void browse()}
              />
            </div>
            {busy && (
              <div style={{ marginTop: 18 }}>
                <Spinner label="Opening project..." labelPosition="right" />
              </div>
            )}
          </section>
          {userPreference.projects.length > 0 && (
            <RecentProjects projects={userPreference.projects} onOpen={(p) => void openAt(p)} />
          )}
          {webProjects && webProjects.length > 0 && <WebProjects projects={webProjects} />}
        </div>
      </main>
    </AppPage>
  );
}
