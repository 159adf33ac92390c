// The AI service's client over the web client, made once; the AI screens and the setup wizard share it.
import { aiClientOf } from "../platform/aiSocket";
import { webClient } from "./services";

export const aiClient = aiClientOf(webClient);
