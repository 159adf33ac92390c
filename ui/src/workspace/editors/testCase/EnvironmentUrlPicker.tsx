// A website address typed or picked from the project's URL constants, resolved for the
// environment chosen in the session preferences.
import { useEffect, useId, useRef, useState } from "react";
import { SuggestionList, TextInput } from "../../../kit";
import { useProject, useProjectFs, useUserPreference } from "../../contexts";
import { urlConstantsOf } from "./pending";

export interface UrlConstant {
  name: string;
  valueFor: (environment: string) => Promise<string | undefined>;
}

export interface EnvironmentUrlPickerProps {
  onUrlChange: (url: string) => void;
  onUrlError: (message: string) => void;
  onNoEnv?: () => void;
  colorVariant?: string;
  /** The URL constants; read from the project when not given. */
  loadConstants?: () => Promise<UrlConstant[]>;
}

export function EnvironmentUrlPicker({ onUrlChange, onUrlError, onNoEnv, loadConstants }: EnvironmentUrlPickerProps) {
  const pfs = useProjectFs();
  const project = useProject();
  const { userPreference } = useUserPreference();
  const environment = userPreference.environment;
  const id = useId().replace(/:/g, "_");
  const [text, setText] = useState("");
  const [open, setOpen] = useState(false);
  const [constants, setConstants] = useState<UrlConstant[]>([]);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    const load = loadConstants ?? (() => (pfs ? urlConstantsOf(pfs, project.path) : Promise.resolve([])));
    load()
      .then((list) => live && setConstants(list))
      .catch((e) => console.error("Could not read the URL constants", e));
    return () => {
      live = false;
    };
    // Read once, when the picker is made.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const pick = async (constant: UrlConstant) => {
    setOpen(false);
    if (!environment) {
      onNoEnv?.();
      onUrlError(`Select an environment to use the ${constant.name} value!`);
      return;
    }
    const value = await constant.valueFor(environment);
    if (value) {
      setText(value);
      onUrlChange(value);
    } else onUrlError(`${constant.name} is not set for the environment ${environment}`);
  };

  return (
    <div
      ref={root}
      data-testid="environment-url-picker"
      onFocus={() => setOpen(true)}
      onBlur={(e) => {
        // Focus that moves into the list keeps it open.
        const next = e.relatedTarget as HTMLElement | null;
        if (next && (root.current?.contains(next) || next.closest?.(".ms-Callout"))) return;
        setOpen(false);
      }}
    >
      <TextInput
        id={id}
        value={text}
        placeHolder="Enter your website URL"
        onChange={(v) => {
          setText(v);
          onUrlChange(v);
        }}
      />
      {open && constants.length > 0 && (
        <SuggestionList
          inputId={id}
          type="value"
          suggestions={constants.map((c) => ({ name: c.name, category: "URL" }))}
          search=""
          onSuggestionClick={(s) => {
            const c = constants.find((k) => k.name === s.name);
            if (c) void pick(c);
          }}
          onDismiss={() => setOpen(false)}
        />
      )}
    </div>
  );
}
