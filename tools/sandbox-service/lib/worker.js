// The worker WebSocket at /ws/v2?token=…: the handshake is refused unless the
// token is one the web API issued (and not expired since), and each
// connection is then served by the scripted agent. Every frame in both
// directions goes into the record, and so does every handshake accepted or
// refused. Tests can also make the worker misbehave: drop connections
// cleanly or with a TCP reset, refuse handshakes for a while, or stall one.

import { WebSocketServer, WebSocket } from 'ws';
import { randomId } from './store.js';
import { parseJson, sleep } from './http-helpers.js';
import {
  AGENT_STEPS, replyText, splitIntoPieces, conversationTitle, nextLauncherVersion,
} from './scripted-agent.js';

export const WORKER_PATH = '/ws/v2';

export class Worker {
  #ctx;
  #server = new WebSocketServer({ noServer: true });
  #connections = new Map();
  #nextId = 1;
  // Handshakes are refused until this time (ms since the epoch).
  #refusingUntil = 0;

  constructor(ctx) {
    this.#ctx = ctx;
  }

  // Answers an upgrade request; returns the HTTP status it was answered with.
  handleUpgrade(req, socket, head, url) {
    if (url.pathname !== WORKER_PATH) return refuse(socket, 404, 'Not Found', 'no such endpoint');
    const refused = this.#refusal(url.searchParams.get('token'));
    if (refused) {
      const [status, statusText, message] = refused;
      this.#ctx.record.add({ kind: 'ws-event', event: 'refused', status, reason: message });
      return refuse(socket, status, statusText, message);
    }
    const grant = this.#ctx.store.workerGrant(url.searchParams.get('token'));
    this.#server.handleUpgrade(req, socket, head, (ws) => this.#open(ws, grant));
    return 101;
  }

  // Why a handshake with this token is refused, as [status, status text,
  // message]; null when it is accepted.
  #refusal(token) {
    if (this.#ctx.scenarios.has('handshake_refused')) return [401, 'Unauthorized', 'handshake refused'];
    if (Date.now() < this.#refusingUntil) return [503, 'Service Unavailable', 'the worker is refusing connections'];
    const grant = this.#ctx.store.workerGrant(token);
    if (!grant) return [401, 'Unauthorized', 'invalid worker token'];
    if (grant.expired) return [401, 'Unauthorized', 'worker token expired'];
    return null;
  }

  // Refuses every handshake for the next `seconds` (0 accepts again at
  // once); returns the time, as ISO 8601, when handshakes are taken again.
  refuseFor(seconds) {
    this.#refusingUntil = Date.now() + seconds * 1000;
    return new Date(this.#refusingUntil).toISOString();
  }

  connections() {
    return [...this.#connections.values()].map(({ id, grant }) => ({ id, userId: grant.userId, orgId: grant.orgId }));
  }

  // Sends a frame the test chose to one connection or to all; returns how
  // many received it (a stalled connection receives nothing). `text` goes
  // out as it stands, so malformed frames are possible; `binary` sends it as
  // a binary frame.
  push(text, { connection, binary = false } = {}) {
    return this.#targets(connection).filter((conn) => this.#sendRaw(conn, text, binary)).length;
  }

  // Hangs up on one connection or all: `how` "close" with a closing
  // handshake (`code`, `reason`), "reset" by resetting the TCP connection
  // with no closing handshake at all, as a dying server or a broken route
  // would. Returns how many were dropped.
  disconnect({ connection, code = 1000, reason = '', how = 'close' } = {}) {
    if (how !== 'close' && how !== 'reset') throw new Error('how must be "close" or "reset"');
    const targets = this.#targets(connection);
    for (const conn of targets) {
      if (how === 'reset') conn.ws._socket.resetAndDestroy();
      else conn.ws.close(code, reason);
    }
    return targets.length;
  }

  // Keeps one connection or all open but stops reading from them and
  // sending on them, a reply under way included: from the page's side the
  // connection looks open and says nothing any more. Returns how many.
  stall({ connection } = {}) {
    const targets = this.#targets(connection);
    for (const conn of targets) {
      conn.stalled = true;
      conn.ws._socket.pause();
      this.#ctx.record.add({ kind: 'ws-event', event: 'stalled', connection: conn.id });
    }
    return targets.length;
  }

  // Used on reset and shutdown: the connections are dropped at once and
  // their closing is not recorded, so a fresh record starts clean; a
  // refusal under way ends.
  closeAll() {
    for (const conn of this.#connections.values()) {
      conn.forgotten = true;
      conn.ws.terminate();
    }
    this.#connections.clear();
    this.#refusingUntil = 0;
  }

  #targets(connection) {
    const all = [...this.#connections.values()];
    return connection === undefined ? all : all.filter((conn) => String(conn.id) === String(connection));
  }

  #open(ws, grant) {
    const conn = { id: this.#nextId++, ws, grant };
    this.#connections.set(conn.id, conn);
    this.#ctx.record.add({ kind: 'ws-event', event: 'open', connection: conn.id, userId: grant.userId, orgId: grant.orgId });
    ws.on('message', (data, isBinary) => this.#receive(conn, data, isBinary));
    ws.on('close', (code, reason) => {
      this.#connections.delete(conn.id);
      if (conn.forgotten) return;
      this.#ctx.record.add({ kind: 'ws-event', event: 'close', connection: conn.id, code, reason: reason.toString() });
    });
    ws.on('error', () => {});
    // The state of the desktop agent and the workspace's settings come first,
    // before anything the page asks for.
    this.#send(conn, this.#desktopStatus(grant.orgId));
    this.#send(conn, this.#orgSettings(grant.orgId));
  }

  #receive(conn, data, isBinary) {
    // Frames already buffered when the connection stalled go unread too.
    if (conn.stalled) return;
    const text = isBinary ? null : data.toString('utf8');
    const frame = text === null ? null : parseJson(text) ?? null;
    this.#ctx.record.add({
      kind: 'ws', direction: 'in', connection: conn.id, frame,
      text, binary: isBinary ? data.toString('base64') : undefined,
    });
    if (!frame || typeof frame !== 'object' || Array.isArray(frame)) return;
    const handler = this.#handlers[frame.type];
    if (handler) handler(conn, frame);
  }

  #handlers = {
    register: () => {},
    convo_list: (conn) => this.#send(conn, this.#conversationList(conn)),
    convo_history: (conn, frame) => this.#send(conn, this.#history(conn, frame.conversationId)),
    chat: (conn, frame) => this.#chat(conn, frame),
    launcher_update: (conn) => this.#launcherUpdate(conn),
    set_autonomous: (conn, frame) => this.#setSetting(conn, frame, 'autonomous'),
    set_auto_approve: (conn, frame) => this.#setSetting(conn, frame, 'autoApprove'),
  };

  #conversationList(conn) {
    const list = this.#ctx.store.conversationsOf(conn.grant.userId, conn.grant.orgId);
    return { type: 'convo_list', conversations: list.map(({ id, title }) => ({ id, title })) };
  }

  #history(conn, conversationId) {
    const conversation = this.#ctx.store.conversation(conversationId);
    const mine = conversation && conversation.userId === conn.grant.userId;
    return {
      type: 'convo_history',
      conversationId: conversationId ?? '',
      messages: mine ? conversation.messages.map(({ role, text }) => ({ role, text })) : [],
    };
  }

  async #chat(conn, frame) {
    const { store } = this.#ctx;
    const { userId, orgId } = conn.grant;
    const text = typeof frame.text === 'string' ? frame.text : '';
    const askedId = typeof frame.conversationId === 'string' ? frame.conversationId : '';
    let conversation = askedId ? store.conversation(askedId) : null;
    if (!conversation || conversation.userId !== userId) {
      const free = askedId && !conversation;
      conversation = store.startConversation({ id: free ? askedId : '', userId, orgId, title: conversationTitle(text) });
      if (!askedId) this.#send(conn, { type: 'convo_created', id: conversation.id });
    }
    store.appendMessage(conversation, 'user', text);
    const conversationId = conversation.id;
    const { stepDelayMs, chunkDelayMs } = this.#ctx.scenarios.agentDelays();

    for (const step of AGENT_STEPS) {
      await sleep(stepDelayMs);
      if (!this.#send(conn, { type: 'agent_step', conversationId, text: step })) return;
    }
    const reply = replyText(text);
    if (this.#ctx.scenarios.has('whole_replies')) {
      await sleep(stepDelayMs);
      this.#send(conn, { type: 'chat', conversationId, text: reply });
    } else {
      const streamId = `st-${randomId(9)}`;
      for (const delta of splitIntoPieces(reply)) {
        await sleep(chunkDelayMs);
        if (!this.#send(conn, { type: 'chat_chunk', conversationId, streamId, delta, done: false })) return;
      }
      await sleep(chunkDelayMs);
      this.#send(conn, { type: 'chat_chunk', conversationId, streamId, done: true });
    }
    store.appendMessage(conversation, 'assistant', reply);
  }

  // The desktop agent updates its launcher after a moment and reports the new
  // version to every page connected to the workspace.
  async #launcherUpdate(conn) {
    const { orgId } = conn.grant;
    const desktop = this.#ctx.store.workspaces.get(orgId).desktop;
    if (!desktop.online || this.#ctx.scenarios.has('desktop_offline')) {
      this.#send(conn, this.#desktopStatus(orgId));
      return;
    }
    await sleep(this.#ctx.scenarios.agentDelays().stepDelayMs * 2);
    desktop.launcherVersion = nextLauncherVersion(desktop.launcherVersion);
    this.#broadcast(orgId, this.#desktopStatus(orgId));
  }

  // A setting is stored for the workspace the message names when the user
  // belongs to it, else for the connection's own; every page connected to
  // that workspace hears the result.
  #setSetting(conn, frame, name) {
    if (typeof frame.value !== 'boolean') return;
    const { store, scenarios } = this.#ctx;
    const named = typeof frame.orgId === 'string' && store.membership(conn.grant.userId, frame.orgId, scenarios);
    const orgId = named ? frame.orgId : conn.grant.orgId;
    store.workspaces.get(orgId).settings[name] = frame.value;
    this.#broadcast(orgId, this.#orgSettings(orgId));
  }

  #desktopStatus(orgId) {
    const desktop = this.#ctx.store.workspaces.get(orgId)?.desktop;
    if (!desktop?.online || this.#ctx.scenarios.has('desktop_offline')) return { type: 'desktop_status', online: false };
    return { type: 'desktop_status', online: true, launcherVersion: desktop.launcherVersion };
  }

  #orgSettings(orgId) {
    const settings = this.#ctx.store.workspaces.get(orgId)?.settings ?? {};
    return { type: 'org_settings', autonomous: settings.autonomous, autoApprove: settings.autoApprove };
  }

  #broadcast(orgId, frame) {
    for (const conn of this.#connections.values()) if (conn.grant.orgId === orgId) this.#send(conn, frame);
  }

  #send(conn, frame) {
    return this.#sendRaw(conn, JSON.stringify(frame), false);
  }

  // False once the connection has gone, so a stream in progress stops.
  #sendRaw(conn, text, binary) {
    if (conn.ws.readyState !== WebSocket.OPEN || conn.stalled) return false;
    this.#ctx.record.add({
      kind: 'ws', direction: 'out', connection: conn.id,
      frame: binary ? null : parseJson(text) ?? null, text: binary ? null : text,
      binary: binary ? Buffer.from(text).toString('base64') : undefined,
    });
    conn.ws.send(binary ? Buffer.from(text) : text, { binary });
    return true;
  }
}

function refuse(socket, status, statusText, message) {
  const body = JSON.stringify({ error: message });
  socket.end(`HTTP/1.1 ${status} ${statusText}\r\nConnection: close\r\n`
    + `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);
  return status;
}
