// The sandbox's in-memory world: accounts, workspaces and memberships,
// sessions and worker tokens, pending authorisation codes and conversations.
// Nothing is written to disk; a reset starts again from the seed.

import { randomBytes } from 'node:crypto';
import {
  SEED_ACCOUNTS, SEED_WORKSPACES, SEED_MEMBERSHIPS, SEED_CONVERSATIONS,
} from './seed.js';

const CODE_LIFETIME_MS = 10 * 60 * 1000;

export function randomId(bytes = 12) {
  return randomBytes(bytes).toString('base64url');
}

export class Store {
  constructor() {
    this.accounts = structuredClone(SEED_ACCOUNTS);
    this.workspaces = new Map(structuredClone(SEED_WORKSPACES).map((ws) => [ws.id, ws]));
    this.memberships = structuredClone(SEED_MEMBERSHIPS);
    this.conversations = new Map(
      structuredClone(SEED_CONVERSATIONS).map((c, index) => [c.id, { ...c, updatedAt: index + 1 }]),
    );
    // The workspace each user last got a worker token for.
    this.activeWorkspace = new Map();
    this.sessions = new Map(); // jwt → user id
    this.workerTokens = new Map(); // token → { userId, orgId }
    this.codes = new Map(); // code → { userId, challenge, redirectUri, clientId, expiresAt }
    this.clock = this.conversations.size;
  }

  accountByEmail(email) {
    return this.accounts.find((account) => account.email === email) ?? null;
  }

  accountById(id) {
    return this.accounts.find((account) => account.id === id) ?? null;
  }

  // Memberships the user can see under the active scenarios, in list order.
  visibleMemberships(userId, scenarios) {
    if (scenarios.has('no_org')) return [];
    return this.memberships.filter(
      (m) => m.userId === userId && (!m.onlyIn || scenarios.has(m.onlyIn)),
    );
  }

  membership(userId, orgId, scenarios) {
    return this.visibleMemberships(userId, scenarios).find((m) => m.orgId === orgId) ?? null;
  }

  activeWorkspaceId(userId, scenarios) {
    const visible = this.visibleMemberships(userId, scenarios);
    const remembered = this.activeWorkspace.get(userId);
    if (visible.some((m) => m.orgId === remembered)) return remembered;
    return visible[0]?.orgId ?? null;
  }

  issueCode({ userId, challenge, redirectUri, clientId }) {
    // Google's codes begin "4/" and so carry a slash, which the redirect has
    // to percent-encode; the sandbox's codes do the same.
    const code = `4/0Sbx${randomId(24)}`;
    this.codes.set(code, { userId, challenge, redirectUri, clientId, expiresAt: Date.now() + CODE_LIFETIME_MS });
    return code;
  }

  // A code is good for one exchange, used or not.
  takeCode(code) {
    const entry = this.codes.get(code);
    this.codes.delete(code);
    if (!entry || entry.expiresAt < Date.now()) return null;
    return entry;
  }

  openSession(userId) {
    const jwt = `sbx-jwt-${randomId(24)}`;
    this.sessions.set(jwt, userId);
    return jwt;
  }

  userForSession(jwt) {
    const userId = jwt ? this.sessions.get(jwt) : undefined;
    return userId ? this.accountById(userId) : null;
  }

  issueWorkerToken(userId, orgId) {
    const token = `sbx-wt-${randomId(24)}`;
    this.workerTokens.set(token, { userId, orgId });
    this.activeWorkspace.set(userId, orgId);
    return token;
  }

  workerGrant(token) {
    return token ? this.workerTokens.get(token) ?? null : null;
  }

  // Every worker token issued so far stops opening connections; tokens
  // issued afterwards work. Returns how many were expired.
  expireWorkerTokens() {
    let expired = 0;
    for (const grant of this.workerTokens.values()) {
      if (!grant.expired) expired += 1;
      grant.expired = true;
    }
    return expired;
  }

  createWorkspace(userId, name) {
    const workspace = {
      id: `ws-${randomId(6).toLowerCase().replace(/[^a-z0-9]/g, 'x')}`,
      name, department: null, plan: 'free', planStatus: 'none', agentStatus: 'none',
      settings: { autonomous: true, autoApprove: false },
      desktop: { online: false, launcherVersion: null },
    };
    this.workspaces.set(workspace.id, workspace);
    this.memberships.push({ userId, orgId: workspace.id, role: 'owner', shape: 'camel' });
    return workspace;
  }

  conversationsOf(userId, orgId) {
    return [...this.conversations.values()]
      .filter((c) => c.userId === userId && c.orgId === orgId)
      .sort((a, b) => b.updatedAt - a.updatedAt);
  }

  conversation(id) {
    return this.conversations.get(id) ?? null;
  }

  // The id may come from the client; when it names no conversation yet, one
  // is started under it so that its history can be asked for later.
  startConversation({ id, userId, orgId, title }) {
    const conversation = { id: id || `cv-${randomId(9)}`, userId, orgId, title, messages: [], updatedAt: ++this.clock };
    this.conversations.set(conversation.id, conversation);
    return conversation;
  }

  appendMessage(conversation, role, text) {
    conversation.messages.push({ role, text });
    conversation.updatedAt = ++this.clock;
  }

  snapshot() {
    return {
      accounts: this.accounts,
      workspaces: [...this.workspaces.values()],
      memberships: this.memberships,
      activeWorkspace: Object.fromEntries(this.activeWorkspace),
      conversations: [...this.conversations.values()],
      sessions: this.sessions.size,
      workerTokens: [...this.workerTokens.values()],
    };
  }
}
