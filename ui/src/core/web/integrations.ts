// Outside material for features: the user's integration connections held by the web service,
// the Jira calls it relays, and the Figma REST API read with a connection's token.
import type { HttpClient, HttpMethod, SessionCheck, WebAnswer, WebRequestArgs } from "./http";
import type { ServiceConfig } from "./serviceConfig";
import { isRecord, asScalarText as text } from "../guards";

export interface IntegrationConnection {
  name: string;
  token: string;
  id: string;
}

export interface JiraConnectionRecord {
  id: number | string;
  config_name?: string;
  jira_url?: string;
  jira_email?: string;
  [member: string]: unknown;
}

export interface JiraIssueRequest {
  jira_url: string;
  issue_id: string;
  includeChildren: boolean;
  email: string;
  connection_id: number | string;
}

export interface JiraAttachmentsRequest {
  attachment_urls: string[];
  email: string;
  connection_id: number | string;
}

export interface JiraAttachmentsAnswer {
  success?: boolean;
  encoded_contents?: string[];
  content_types?: string[];
}

export interface FigmaTreeNode {
  name: string;
  id: string;
  index?: number;
  type?: string;
  figmaFileConfigs: FigmaTreeNode[];
}

const FRAME_TYPES = new Set(["GROUP", "FRAME", "SECTION", "COMPONENT", "COMPONENT_SET", "INSTANCE"]);

const bodyOf = (answer: WebAnswer): unknown => ("exception" in answer ? undefined : answer.data);

/** The frame-like children of a Figma node, each with its position among all children. */
export function figmaNodeOf(node: Record<string, unknown>, withPlace?: { index: number }): FigmaTreeNode {
  const children = Array.isArray(node.children) ? node.children : [];
  const kept: FigmaTreeNode[] = [];
  children.forEach((child, index) => {
    if (isRecord(child) && FRAME_TYPES.has(text(child.type))) kept.push(figmaNodeOf(child, { index }));
  });
  return {
    name: text(node.name),
    id: text(node.id),
    ...(withPlace ? { index: withPlace.index, type: text(node.type) } : {}),
    figmaFileConfigs: kept,
  };
}

/** What the integrations ask of the web client. */
export interface IntegrationsWeb {
  webRequest<T = unknown>(method: HttpMethod, path: string, args?: WebRequestArgs): Promise<WebAnswer<T>>;
  fetchSessionUser(): Promise<SessionCheck>;
  imageToBase64(imageUrl: string): Promise<string | undefined>;
}

export class Integrations {
  constructor(
    private readonly web: IntegrationsWeb,
    private readonly http: HttpClient,
    private readonly config: () => ServiceConfig,
  ) {}

  /** The connections of the integration named `name`; empty on any failure. */
  async fetchIntegrations(name: string): Promise<IntegrationConnection[]> {
    const list = bodyOf(await this.web.webRequest("post", "/oauth/integrations", { body: {} }));
    if (!Array.isArray(list)) return [];
    const integration = list.find((i) => isRecord(i) && i.name === name) as Record<string, unknown> | undefined;
    if (!integration) return [];
    const id = encodeURIComponent(text(integration.id));
    const connections = bodyOf(await this.web.webRequest("post", "/oauth/connections/" + id, { body: {} }));
    if (!Array.isArray(connections)) return [];
    return connections.filter(isRecord).map((c) => ({
      name: text(c.name),
      token: isRecord(c.details) ? text(c.details.token) : "",
      id: text(c.id),
    }));
  }

  async fetchConnection(id: string | number): Promise<{ token: string; api_endpoint: string }> {
    const data = bodyOf(await this.web.webRequest("get", "/oauth/connection/" + encodeURIComponent(String(id))));
    const ok = isRecord(data) && !("exception" in data);
    return { token: ok ? text(data.token) : "", api_endpoint: ok ? text(data.api_endpoint) : "" };
  }

  /** A picture address as Base64, through the web service; undefined when it gave none. */
  imageToBase64(address: string): Promise<string | undefined> {
    return this.web.imageToBase64(address);
  }

  async fetchJiraConfiguration(): Promise<JiraConnectionRecord[]> {
    const data = bodyOf(await this.web.webRequest("get", "jira_ai_generation/fetch_configuration"));
    return Array.isArray(data) ? (data.filter(isRecord) as JiraConnectionRecord[]) : [];
  }

  /** The answer keyed by ticket id; undefined when the call failed. */
  async fetchJiraIssue(request: JiraIssueRequest): Promise<Record<string, unknown> | undefined> {
    const answer = await this.web.webRequest("post", "jira_ai_generation/fetch_issue", { body: request });
    const data = bodyOf(answer);
    return isRecord(data) ? data : undefined;
  }

  async fetchJiraAttachments(request: JiraAttachmentsRequest): Promise<JiraAttachmentsAnswer | undefined> {
    const data = bodyOf(
      await this.web.webRequest("post", "jira_ai_generation/fetch_bulk_attachments", { body: request }),
    );
    return isRecord(data) ? (data as JiraAttachmentsAnswer) : undefined;
  }

  /** The Jira connection of that id, only for a user of an organisation. */
  async findJiraConnection(connectionId: unknown): Promise<JiraConnectionRecord | undefined> {
    if (!(await this.inOrganisation())) return undefined;
    const all = await this.fetchJiraConfiguration();
    return all.find((c) => String(c.id) === String(connectionId));
  }

  async inOrganisation(): Promise<boolean> {
    const check = await this.web.fetchSessionUser();
    if (check.status !== "success" || !check.user) return false;
    const org = check.user.organization;
    return isRecord(org) && org.id !== undefined && org.id !== null && org.id !== "";
  }

  private figmaUrl(path: string): string {
    const base = this.config().figmaApiBaseUrl;
    return new URL("v1/" + path, base.endsWith("/") ? base : base + "/").toString();
  }

  private async figmaGet(path: string, connectionId: string | number): Promise<{ status: number; data: unknown }> {
    const { token } = await this.fetchConnection(connectionId);
    const answer = await this.http({
      method: "get",
      url: this.figmaUrl(path),
      headers: { Authorization: `Bearer ${token}` },
    });
    return { status: answer.status, data: answer.data };
  }

  /** One tree per page of the file; Figma's error text for any other status; empty when unreachable. */
  async fetchFigmaTree(
    fileKey: string,
    connectionId: string | number,
    nodeIds?: string,
  ): Promise<FigmaTreeNode[] | string> {
    const path = "files/" + encodeURIComponent(fileKey) + (nodeIds ? "?ids=" + encodeURIComponent(nodeIds) : "");
    let answer: { status: number; data: unknown };
    try {
      answer = await this.figmaGet(path, connectionId);
    } catch {
      return [];
    }
    if (answer.status !== 200) {
      const err = isRecord(answer.data) ? text(answer.data.err) : text(answer.data);
      return err || `Status ${answer.status}`;
    }
    const doc = isRecord(answer.data) && isRecord(answer.data.document) ? answer.data.document : undefined;
    const pages = doc && Array.isArray(doc.children) ? doc.children : [];
    return pages.filter(isRecord).map((page) => figmaNodeOf(page));
  }

  /** The rendered picture address of one node, or empty text. */
  async fetchFigmaImageUrl(fileKey: string, nodeId: string, connectionId: string | number): Promise<string> {
    try {
      const answer = await this.figmaGet(
        "images/" + encodeURIComponent(fileKey) + "?ids=" + encodeURIComponent(nodeId),
        connectionId,
      );
      const images = isRecord(answer.data) && isRecord(answer.data.images) ? answer.data.images : {};
      return text(Object.values(images)[0]);
    } catch {
      return "";
    }
  }
}
