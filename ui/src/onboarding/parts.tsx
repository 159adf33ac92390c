// The pieces every step of the setup is drawn with: the frame, step headers, the analysis
// progress with its stage list, and cards.
import { type ReactNode, useState } from "react";
import { WIZARD_STEPS, stagePercent } from "../core/onboarding";
import { AppPage, CodeColor, Icon, Link, MessageBar, Spinner, SpinnerSize, Text, useTheme } from "../kit";

export interface FrameProps {
  step: number;
  error: string;
  errorLink?: "reload" | "back";
  onDismissError: () => void;
  onErrorLink: () => void;
  onSkip?: () => void;
  onLogOut: () => void;
  children: ReactNode;
}

export function WizardFrame({
  step,
  error,
  errorLink,
  onDismissError,
  onErrorLink,
  onSkip,
  onLogOut,
  children,
}: FrameProps) {
  const palette = useTheme();
  const shown = Math.min(step, WIZARD_STEPS.length);
  const progress = ((shown - 1) / WIZARD_STEPS.length) * 100;
  return (
    <AppPage
      testId="onboarding"
      title="Kestrion Setup"
      actions={
        <Text variant="smallSemiBold" codeVariant={CodeColor.grey}>
          <span data-testid="wizard-step-count">{`Step ${shown} of ${WIZARD_STEPS.length}`}</span>
        </Text>
      }
      onLogOut={onLogOut}
      logOutTestId="wizard-log-out"
    >
      <div style={{ padding: "18px 24px 0", maxWidth: 860, width: "100%", margin: "0 auto", boxSizing: "border-box" }}>
        <div
          role="progressbar"
          aria-valuenow={Math.round(progress)}
          aria-valuemin={0}
          aria-valuemax={100}
          style={{ height: 4, borderRadius: 2, background: palette.lineGrey, overflow: "hidden" }}
        >
          <div
            data-testid="wizard-progress"
            style={{ width: `${progress}%`, height: "100%", background: palette.themePrimary, transition: "width .3s" }}
          />
        </div>
        <ol
          data-testid="wizard-steps"
          style={{
            display: "flex",
            justifyContent: "space-between",
            listStyle: "none",
            padding: 0,
            margin: "10px 0 0",
          }}
        >
          {WIZARD_STEPS.map((label, i) => {
            const n = i + 1;
            const reached = n <= shown;
            return (
              <li
                key={label}
                data-testid="wizard-step-label"
                data-reached={reached}
                style={{ display: "flex", alignItems: "center", gap: 6, flex: 1, justifyContent: "center" }}
              >
                <span
                  style={{
                    width: 20,
                    height: 20,
                    borderRadius: 10,
                    fontSize: 11,
                    fontWeight: 700,
                    display: "inline-flex",
                    alignItems: "center",
                    justifyContent: "center",
                    background: reached ? palette.themePrimary : "transparent",
                    color: reached ? palette.white : palette.neutralSecondary,
                    border: `1px solid ${reached ? palette.themePrimary : palette.lineGrey}`,
                  }}
                >
                  {n < shown ? <Icon name="CheckMark" size={10} color="white" /> : n}
                </span>
                <span
                  style={{
                    fontSize: 12,
                    whiteSpace: "nowrap",
                    fontWeight: n === shown ? 700 : 400,
                    color: reached ? palette.neutralPrimary : palette.neutralSecondary,
                  }}
                >
                  {label}
                </span>
              </li>
            );
          })}
        </ol>
      </div>
      <main style={{ flex: 1, display: "flex", justifyContent: "center", padding: "28px 24px 48px" }}>
        <div style={{ width: "100%", maxWidth: 680 }}>
          {error && (
            <div style={{ marginBottom: 16 }} data-testid="wizard-error">
              <MessageBar type="warning" onDismiss={onDismissError}>
                {error}
                {errorLink && (
                  <span style={{ marginLeft: 8 }}>
                    <Link onClick={onErrorLink}>{errorLink === "reload" ? "Reload app" : "Go Back"}</Link>
                  </span>
                )}
              </MessageBar>
            </div>
          )}
          <section
            style={{
              background: palette.explorerBg,
              border: `1px solid ${palette.lineGrey}`,
              borderRadius: 14,
              padding: "30px 32px 32px",
            }}
          >
            {children}
          </section>
          {onSkip && (
            <div style={{ marginTop: 14, textAlign: "center" }} data-testid="wizard-skip">
              <Link onClick={onSkip}>skip</Link>
            </div>
          )}
        </div>
      </main>
    </AppPage>
  );
}

export function StepHeader({ title, text, icon }: { title: string; text: string; icon?: string }) {
  const palette = useTheme();
  return (
    <div style={{ display: "flex", gap: 14, alignItems: "flex-start", marginBottom: 24 }}>
      {icon && (
        <div
          style={{
            width: 40,
            height: 40,
            flex: "0 0 40px",
            borderRadius: 10,
            background: palette.themeLighter,
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
          }}
        >
          <Icon name={icon} size={20} color="themePrimary" />
        </div>
      )}
      <div>
        <Text variant="h2" block>
          {title}
        </Text>
        <div style={{ marginTop: 6 }}>
          <Text variant="medium" codeVariant={CodeColor.grey}>
            {text}
          </Text>
        </div>
      </div>
    </div>
  );
}

/** The progress of an analysis: the percentage and the stages reached so far. */
export function StageProgress({
  stages,
  stage,
  failed,
}: {
  stages: readonly string[];
  stage: number;
  failed: boolean;
}) {
  const palette = useTheme();
  const percent = stagePercent(stage, stages.length);
  return (
    <div data-testid="stage-progress">
      <div style={{ display: "flex", justifyContent: "space-between", marginBottom: 6 }}>
        <Text variant="smallSemiBold" codeVariant={CodeColor.grey}>
          Progress
        </Text>
        <Text variant="smallSemiBold">
          <span data-testid="stage-percent">{`${percent}% Complete`}</span>
        </Text>
      </div>
      <div style={{ height: 6, borderRadius: 3, background: palette.lineGrey, overflow: "hidden", marginBottom: 18 }}>
        <div
          style={{
            width: `${percent}%`,
            height: "100%",
            background: failed ? palette.codeOrange : palette.themePrimary,
            transition: "width .3s",
          }}
        />
      </div>
      <ul style={{ listStyle: "none", margin: 0, padding: 0, display: "flex", flexDirection: "column", gap: 10 }}>
        {stages.slice(0, Math.max(1, stage)).map((label, i) => {
          const current = i === Math.max(1, stage) - 1;
          return (
            <li
              key={label}
              data-testid="stage"
              data-state={current ? (failed ? "failed" : "running") : "done"}
              style={{ display: "flex", alignItems: "center", gap: 10, minHeight: 20 }}
            >
              <span style={{ width: 20, display: "inline-flex", justifyContent: "center" }}>
                {current && failed ? (
                  <Icon name="action-warning" size={16} color="codeOrange" />
                ) : current ? (
                  <Spinner size={SpinnerSize.small} />
                ) : (
                  <Icon name="CheckMark" size={14} color="codeGreen" />
                )}
              </span>
              <Text variant={current ? "mediumSemiBold" : "medium"} codeVariant={current ? undefined : CodeColor.grey}>
                {label}
              </Text>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export function ActionCard({
  icon,
  title,
  text,
  onClick,
  testId,
  children,
}: {
  icon: string;
  title: string;
  text: string;
  onClick: () => void;
  testId: string;
  children?: ReactNode;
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
        width: "100%",
        display: "flex",
        gap: 14,
        alignItems: "flex-start",
        textAlign: "left",
        cursor: "pointer",
        background: hover ? palette.secondaryHover : palette.mainBg,
        border: `1px dashed ${hover ? palette.themePrimary : palette.lineGrey}`,
        borderRadius: 10,
        padding: "18px 20px",
        color: palette.neutralPrimary,
        font: "inherit",
      }}
    >
      <Icon name={icon} size={22} color="themePrimary" />
      <span style={{ display: "flex", flexDirection: "column", gap: 4, minWidth: 0 }}>
        <Text variant="largeSemilBold">{title}</Text>
        <Text variant="small" codeVariant={CodeColor.grey}>
          {text}
        </Text>
        {children}
      </span>
    </button>
  );
}

export function StatCard({ title, text }: { title: string; text: string }) {
  const palette = useTheme();
  return (
    <div
      data-testid="stat-card"
      style={{
        flex: 1,
        border: `1px solid ${palette.lineGrey}`,
        borderRadius: 10,
        padding: "14px 16px",
        background: palette.mainBg,
        textAlign: "center",
      }}
    >
      <Text variant="largeSemilBold" block>
        {title}
      </Text>
      <Text variant="small" codeVariant={CodeColor.grey}>
        {text}
      </Text>
    </div>
  );
}

export function Footer({ children }: { children: ReactNode }) {
  return <div style={{ display: "flex", justifyContent: "flex-end", gap: 10, marginTop: 28 }}>{children}</div>;
}
