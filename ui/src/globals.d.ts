// Chosen at build time: the WebKit message handler in the app, a WebSocket relay in end-to-end runs.
declare const __KESTRION_TRANSPORT__: "webkit" | "websocket" | "memory";
