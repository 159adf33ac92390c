export { LoadingScreen, type LoadingScreenProps } from "../../kit/LoadingScreen";
