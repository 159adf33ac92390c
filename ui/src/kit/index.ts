export * from "./components";
export * from "./icons";
export * from "./LoadingScreen";
export * from "./SuggestionList";
export * from "./suggestions";
export * from "./theme";
export * from "./tokens";
export * from "./validators";
