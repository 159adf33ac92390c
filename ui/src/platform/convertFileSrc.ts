// Addresses under which the web view loads local files (videos, screenshots, reports) through
// the app's local-file scheme, which answers Range requests and ignores query strings.
export const LOCAL_FILE_SCHEME = "kestrion-file";

/** "/home/u/run 1/video.webm" -> "kestrion-file://localhost/home/u/run%201/video.webm". */
export function convertFileSrc(path: string, scheme: string = LOCAL_FILE_SCHEME): string {
  const absolute = path.startsWith("/") ? path : `/${path}`;
  return `${scheme}://localhost${absolute.split("/").map(encodeURIComponent).join("/")}`;
}
