// The composer's drafts kept in web storage between runs, one key for each
// conversation of an account's workspace:
//   nm_draft:["<account>","<workspace>","<conversation>"] → {"text":"…","editedAt":<ms>}
// Bounded: at most MAX_STORED_DRAFTS of them, each at most MAX_DRAFT_BYTES
// of UTF-8 (a longer draft is kept cut at that length); the least recently
// edited go first, also when the engine's storage quota is reached. What
// sits under the prefix in any other shape is damage: it is removed when
// read, never shown.

export const DRAFT_KEY_PREFIX = 'nm_draft:';
export const MAX_STORED_DRAFTS = 200;
export const MAX_DRAFT_BYTES = 64 * 1024;

// A stored value can hold at most six characters of JSON for each byte of
// text, plus its frame; anything longer is not a draft.
const MAX_VALUE_LENGTH = MAX_DRAFT_BYTES * 6 + 64;
const MAX_KEY_LENGTH = 4096;

const encoder = new TextEncoder();

/** The longest start of `text` within MAX_DRAFT_BYTES of UTF-8, never cutting a character in two. */
export function boundedDraftText(text) {
  // No UTF-16 unit takes more than three bytes.
  if (text.length * 3 <= MAX_DRAFT_BYTES) return text;
  const { read } = encoder.encodeInto(text, new Uint8Array(MAX_DRAFT_BYTES));
  return text.slice(0, read);
}

export function draftStorageKey(account, workspace, conversationId) {
  return DRAFT_KEY_PREFIX + JSON.stringify([account, workspace, conversationId]);
}

function parseJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

// The entry a stored key and value make, or null for anything else.
function parseEntry(key, value) {
  if (key.length > MAX_KEY_LENGTH || typeof value !== 'string' || value.length > MAX_VALUE_LENGTH) return null;
  const owner = parseJson(key.slice(DRAFT_KEY_PREFIX.length));
  if (!Array.isArray(owner) || owner.length !== 3 || !owner.every((part) => typeof part === 'string')) return null;
  const stored = parseJson(value);
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return null;
  const { text, editedAt } = stored;
  if (typeof text !== 'string' || text === '' || boundedDraftText(text) !== text) return null;
  if (typeof editedAt !== 'number' || !Number.isFinite(editedAt)) return null;
  const [account, workspace, conversationId] = owner;
  return { account, workspace, conversationId, text, editedAt };
}

const isQuotaError = (error) => error?.name === 'QuotaExceededError' || error?.code === 22;

/**
 * Reads what web storage holds of drafts (dropping damage and what is over
 * the bounds) and returns the storage: `draftsOf(account, workspace)` the
 * `[conversationId, text]` pairs of one workspace, `save(account,
 * workspace, changes)` writes `[conversationId, text]` pairs (the empty
 * text removes a draft), `forgetAccount(account)` removes all of one
 * account's drafts. Nothing here throws: a storage that refuses leaves the
 * drafts of this run in the page only.
 */
export function openDraftStorage({ storage = globalThis.localStorage, now = Date.now } = {}) {
  // What the storage holds, by key, read once: the page is its only writer.
  const entries = new Map();

  function remove(key) {
    entries.delete(key);
    try {
      storage.removeItem(key);
    } catch {
      // Gone from the page's view of it all the same.
    }
  }

  function oldestKey(except) {
    let oldest = null;
    for (const [key, entry] of entries) {
      if (key !== except && (oldest === null || entry.editedAt < entries.get(oldest).editedAt)) oldest = key;
    }
    return oldest;
  }

  // Writes one value, making room by dropping the oldest drafts while the
  // quota refuses it; says whether it was written.
  function write(key, value) {
    for (;;) {
      try {
        storage.setItem(key, value);
        return true;
      } catch (error) {
        const oldest = isQuotaError(error) ? oldestKey(key) : null;
        if (oldest === null) return false;
        remove(oldest);
      }
    }
  }

  function keepWithinCount() {
    while (entries.size > MAX_STORED_DRAFTS) remove(oldestKey(null));
  }

  function readAll() {
    let keys;
    try {
      keys = Array.from({ length: storage.length }, (_, index) => storage.key(index));
    } catch {
      return;
    }
    for (const key of keys) {
      if (typeof key !== 'string' || !key.startsWith(DRAFT_KEY_PREFIX)) continue;
      let value = null;
      try {
        value = storage.getItem(key);
      } catch {
        // Unreadable is damaged.
      }
      const entry = parseEntry(key, value);
      if (entry === null) remove(key);
      else entries.set(key, entry);
    }
    keepWithinCount();
  }

  readAll();

  return {
    draftsOf(account, workspace) {
      const pairs = [];
      for (const entry of entries.values()) {
        if (entry.account === account && entry.workspace === workspace) pairs.push([entry.conversationId, entry.text]);
      }
      return pairs;
    },

    save(account, workspace, changes) {
      for (const [conversationId, text] of changes) {
        const key = draftStorageKey(account, workspace, conversationId);
        if (key.length > MAX_KEY_LENGTH) continue;
        if (text === '') {
          remove(key);
          continue;
        }
        const entry = { account, workspace, conversationId, text: boundedDraftText(text), editedAt: now() };
        if (write(key, JSON.stringify({ text: entry.text, editedAt: entry.editedAt }))) entries.set(key, entry);
      }
      keepWithinCount();
    },

    forgetAccount(account) {
      for (const [key, entry] of [...entries]) {
        if (entry.account === account) remove(key);
      }
    },
  };
}
