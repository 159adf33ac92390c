// The AI area's clients, made once (the workspace holds the one the setup wizard shares).
export { aiClient } from "../workspace";
