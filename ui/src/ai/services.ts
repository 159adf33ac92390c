// The AI area's clients, made once.
import { aiClientOf } from "../platform/aiSocket";
import { webClient } from "../workspace";

export const aiClient = aiClientOf(webClient);
