// The record of everything that crossed the sandbox's boundary: every HTTP
// request (with the status it was answered with), every WebSocket frame in
// both directions and the worker connections' lifecycle. Tests read it to see
// what the program really sent, so entries are kept whole and in order.

export class Record {
  #entries = [];
  #nextSeq = 1;
  #waiters = new Set();

  add(entry) {
    const full = { seq: this.#nextSeq++, time: new Date().toISOString(), ...entry };
    this.#entries.push(full);
    for (const waiter of this.#waiters) waiter(full);
    return full;
  }

  // Entries change after they are added (an HTTP entry learns its status when
  // the answer goes out), so a waiter may also be woken by that update.
  touched(entry) {
    for (const waiter of this.#waiters) waiter(entry);
  }

  list(filter = {}) {
    return this.#entries.filter((entry) => matches(entry, filter));
  }

  clear() {
    this.#entries = [];
  }

  // Resolves with the first entry, old or new, that matches; or with null
  // once the time is up.
  waitFor(filter, timeoutMs) {
    const existing = this.#entries.find((entry) => matches(entry, filter));
    if (existing) return Promise.resolve(existing);
    return new Promise((resolve) => {
      const done = (result) => {
        clearTimeout(timer);
        this.#waiters.delete(waiter);
        resolve(result);
      };
      const waiter = (entry) => {
        if (matches(entry, filter)) done(entry);
      };
      const timer = setTimeout(() => done(null), timeoutMs);
      this.#waiters.add(waiter);
    });
  }
}

// The filter names a test may give, all optional, as query parameters of the
// control endpoints. Values arrive as strings. Besides these, "frame.<field>"
// compares one field of a frame as text, e.g. frame.done=true.
export const FILTER_NAMES = ['since', 'kind', 'direction', 'type', 'method', 'path', 'connection', 'status', 'event'];

export function filterFromQuery(query) {
  const filter = {};
  for (const name of FILTER_NAMES) if (query[name] !== undefined) filter[name] = query[name];
  const fields = Object.entries(query).filter(([name]) => name.startsWith('frame.'));
  if (fields.length) filter.frame = Object.fromEntries(fields.map(([name, value]) => [name.slice(6), value]));
  return filter;
}

function matches(entry, filter) {
  if (filter.since !== undefined && !(entry.seq > Number(filter.since))) return false;
  if (filter.kind !== undefined && entry.kind !== filter.kind) return false;
  if (filter.direction !== undefined && entry.direction !== filter.direction) return false;
  if (filter.type !== undefined && entry.frame?.type !== filter.type) return false;
  if (filter.method !== undefined && entry.method !== filter.method.toUpperCase()) return false;
  if (filter.path !== undefined && entry.path !== filter.path) return false;
  if (filter.connection !== undefined && String(entry.connection) !== String(filter.connection)) return false;
  if (filter.status !== undefined && String(entry.status) !== String(filter.status)) return false;
  if (filter.event !== undefined && entry.event !== filter.event) return false;
  for (const [field, value] of Object.entries(filter.frame ?? {})) {
    const actual = entry.frame?.[field];
    if (actual === undefined || String(actual) !== value) return false;
  }
  return true;
}
