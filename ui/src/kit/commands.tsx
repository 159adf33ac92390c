// The command port as the screens receive it: the platform's by default, a fake in tests.
import { createContext, useContext } from "react";
import type { Commands } from "../core/commands";
import { commands } from "../platform/commands";

export const CommandsContext = createContext<Commands>(commands);

export const useCommands = (): Commands => useContext(CommandsContext);
