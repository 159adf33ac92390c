// Must load before the widget kit: an empty font base keeps it from pointing @font-face rules
// at a CDN (the page is offline and its CSP would refuse them anyway).
declare global {
  interface Window {
    FabricConfig?: { fontBaseUrl?: string };
  }
}

window.FabricConfig = { ...window.FabricConfig, fontBaseUrl: "" };

export {};
