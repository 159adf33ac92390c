// The product logo, owned by the kit because the kit's screens draw it.
import logoUrl from "./assets/logo.svg";

export const LOGO_URL: string = logoUrl;
