// Scenarios are named switches a test turns on to make the outside world
// misbehave or look different, without editing the sandbox. Several may be
// active at once; the timing options sit beside them.

export const SCENARIOS = {
  fast: 'the scripted agent answers with no delays between steps and pieces',
  slow_replies: 'every web API answer waits slowMs first; the agent pauses longer between steps and pieces',
  service_down: 'every /api/ request is answered 503 with an HTML page',
  service_unreachable: 'every /api/ request has its connection dropped without an answer',
  exchange_error: 'the code exchange answers {"error":"invalid_grant","google_error_description":"Bad Request"}',
  worker_token_refused: 'POST /api/auth/worker-token answers 403 with an error member',
  create_workspace_refused: 'POST /api/workspaces answers 403 with an error member',
  handshake_refused: 'the worker WebSocket refuses every handshake with 401',
  other_workspaces: 'the account lists further workspaces, in every member-name variant, and entries that must be dropped',
  no_org: 'the account lists no workspace and names no active one; worker tokens are refused',
  desktop_offline: 'desktop_status reports the desktop agent offline',
  whole_replies: 'the agent answers each chat with one whole chat message instead of chat_chunk pieces',
  no_update: '/desktop/latest.json answers 204 even when an updates folder is set',
  update_not_found: '/desktop/latest.json and the archives answer 404',
  update_server_error: '/desktop/latest.json and the archives answer 500',
  update_no_content_length: 'archives are sent chunked, without a Content-Length header',
  update_held: 'archive requests get no answer until the scenario is turned off, then the archive',
};

export const DEFAULT_TIMING = { stepDelayMs: 250, chunkDelayMs: 40, slowMs: 1500 };

export class ScenarioState {
  #active = new Set();
  timing;
  updatesDir;

  constructor({ names = [], timing = {}, updatesDir = null } = {}) {
    this.timing = { ...DEFAULT_TIMING, ...timing };
    this.updatesDir = updatesDir;
    this.set(names);
  }

  has(name) {
    return this.#active.has(name);
  }

  names() {
    return [...this.#active];
  }

  // Replaces the active set. Unknown names are refused as a whole so that a
  // typo in a test does not silently run the default world.
  set(names) {
    const unknown = names.filter((name) => !(name in SCENARIOS) && name !== 'default');
    if (unknown.length) throw new Error(`unknown scenario: ${unknown.join(', ')}`);
    this.#active = new Set(names.filter((name) => name !== 'default'));
  }

  add(names) {
    this.set([...this.#active, ...names]);
  }

  remove(names) {
    this.set([...this.#active].filter((name) => !names.includes(name)));
  }

  // Delays the scripted agent uses, after the scenarios have had their say.
  agentDelays() {
    if (this.has('fast')) return { stepDelayMs: 0, chunkDelayMs: 0 };
    if (this.has('slow_replies')) {
      return { stepDelayMs: this.timing.stepDelayMs * 4, chunkDelayMs: this.timing.chunkDelayMs * 4 };
    }
    return { stepDelayMs: this.timing.stepDelayMs, chunkDelayMs: this.timing.chunkDelayMs };
  }

  describe() {
    return { active: this.names(), timing: this.timing, updatesDir: this.updatesDir, known: SCENARIOS };
  }
}

export function namesFrom(value) {
  if (value === undefined || value === null || value === '') return [];
  const list = Array.isArray(value) ? value : String(value).split(',');
  return list.map((name) => String(name).trim()).filter(Boolean);
}
