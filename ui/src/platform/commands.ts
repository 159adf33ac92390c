// The command port over whichever transport this build installed.
import { type Commands, commandsOver } from "../core/commands";
import { getTransport } from "./transport";

export const commands: Commands = commandsOver((name, args) => getTransport().call(name, args));
