// The native side as a browser check plays it: the five commands answered
// from Node against the sandbox service, the session token kept in Node as
// the credential store keeps it (it outlives a reload), and the update
// facility reporting no update. google_login skips the system browser and asks the sandbox for
// a session directly.

function firstString(...values) {
  return values.find((value) => typeof value === 'string' && value !== '') ?? '';
}

// Just enough of the workspace list's normalisation for the page to run.
function workspaceRecord(entry) {
  if (entry === null || typeof entry !== 'object') return null;
  const id = entry.id ?? entry.org_id;
  if (id === undefined || id === null || id === '') return null;
  return {
    id: String(id),
    name: firstString(entry.name, entry.org_name),
    role: firstString(entry.role, entry.member_role, entry.my_role, entry.orgRole, entry.org_role).toLowerCase(),
    department: entry.department ?? null,
    plan: entry.plan ?? null,
    planStatus: entry.planStatus ?? entry.plan_status ?? null,
    agentStatus: entry.agentStatus ?? entry.agent_status ?? null,
  };
}

function accountInfo(me) {
  const workspaces = (Array.isArray(me.workspaces) ? me.workspaces : []).map(workspaceRecord).filter(Boolean);
  const active = workspaces.find((workspace) => workspace.id === me.activeWorkspaceId) ?? workspaces[0];
  return {
    name: me.user?.name ?? '',
    email: me.user?.email ?? '',
    wsName: active?.name ?? '',
    activeWorkspaceId: me.activeWorkspaceId ?? '',
    workspaces,
    settings: me.settings,
  };
}

export function createStandInNative(serviceBase, { email } = {}) {
  const calls = [];
  let storedToken = null;

  async function api(method, path, jwt, body) {
    const response = await fetch(`${serviceBase}${path}`, {
      method,
      headers: { authorization: `Bearer ${jwt}`, 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (typeof json?.error === 'string') throw json.error;
    return json;
  }

  const commands = {
    async google_login() {
      const response = await fetch(`${serviceBase}/__sandbox/session`, {
        method: 'POST',
        body: JSON.stringify(email ? { email } : {}),
      });
      const { jwt, account } = await response.json();
      const info = accountInfo(account);
      return { jwt, orgId: info.activeWorkspaceId || (info.workspaces[0]?.id ?? ''), name: info.name, email: info.email, wsName: info.wsName };
    },
    async get_account({ jwt }) {
      return accountInfo(await api('GET', '/api/me', jwt));
    },
    async get_worker_token({ jwt, orgId }) {
      return (await api('POST', '/api/auth/worker-token', jwt, { orgId })).token;
    },
    async create_workspace({ jwt, name }) {
      return (await api('POST', '/api/workspaces', jwt, { name })).workspace.id;
    },
    async open_external() {
      return null;
    },
    async session_token_get() {
      return storedToken;
    },
    async session_token_set({ token }) {
      storedToken = token;
      return null;
    },
    async session_token_delete() {
      storedToken = null;
      return null;
    },
    async 'updater.check'() {
      return null;
    },
  };

  /** Answers one bridge request; the result goes back as the bridge's reply. */
  async function answer(request) {
    const { id, cmd, args } = JSON.parse(request);
    calls.push(cmd);
    try {
      const command = commands[cmd];
      if (!command) throw `unknown command: ${cmd}`;
      const value = await command(args ?? {});
      return JSON.stringify({ id, ok: true, json: JSON.stringify(value ?? null) });
    } catch (error) {
      return JSON.stringify({ id, ok: false, error: String(error) });
    }
  }

  return { calls, answer };
}

/**
 * The relay the page sees: it turns the bridge's request events into calls
 * of the exposed Node function and its answers into reply events.
 */
export const RELAY_SCRIPT = `
document.addEventListener('nomari-bridge:request', async (event) => {
  const reply = await window.__nomariStandIn(event.detail);
  document.dispatchEvent(new CustomEvent('nomari-bridge:reply', { detail: reply }));
});
`;
