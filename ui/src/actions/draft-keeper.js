// Keeps the composer's drafts (`drafts` in the state) in web storage under
// the account and the workspace they belong to. A change is written once
// typing pauses for DRAFT_QUIET_MS, and never later than DRAFT_WRITE_BOUND_MS
// after it, so a crash loses at most the last second; opening another
// conversation, hiding the page and the update's restart write at once.
// The drafts of the account and workspace on screen are read back whenever
// either changes. No DOM here.
import { openDraftStorage } from '../platform/draft-storage.js';
import { NO_DRAFTS, draftsOf, withDraftText } from '../state/draft-rules.js';

export const DRAFT_QUIET_MS = 300;
export const DRAFT_WRITE_BOUND_MS = 1000;

// Whose drafts the state holds: the signed-in account (by its address) and
// the workspace on screen.
const ownerOf = (state) => ({ account: state.user.email, workspace: state.orgId });
const sameOwner = (a, b) => a.account === b.account && a.workspace === b.workspace;

// The `[conversationId, text]` pairs that turn `before` into `after`; the
// empty text for a draft that went.
function changesBetween(before, after) {
  const changes = [];
  for (const id of Object.keys(after)) {
    if (before[id] !== after[id]) changes.push([id, after[id]]);
  }
  for (const id of Object.keys(before)) {
    if (!(id in after)) changes.push([id, '']);
  }
  return changes;
}

/**
 * Subscribe it before any view: it answers a change of account or
 * workspace with that owner's drafts, which the views then see at once.
 * Returns `editDraft` (the composer's text of the conversation on screen),
 * `flush`, `forgetAccount` and `stop`.
 */
export function createDraftKeeper(store, { storage = openDraftStorage() } = {}) {
  let owner = ownerOf(store.state);
  // The drafts as last written, and as last seen in the state, for `owner`.
  let saved = store.state.drafts;
  let latest = saved;
  let timer = null;
  let firstUnsavedAt = null;

  function cancelWrite() {
    clearTimeout(timer);
    timer = null;
    firstUnsavedAt = null;
  }

  /** Writes what changed since the last write, at once. */
  function flush() {
    cancelWrite();
    if (latest === saved) return;
    // Without a workspace there is no one to keep drafts for.
    if (owner.workspace !== '') storage.save(owner.account, owner.workspace, changesBetween(saved, latest));
    saved = latest;
  }

  function scheduleWrite() {
    if (latest === saved) return;
    const now = Date.now();
    firstUnsavedAt ??= now;
    clearTimeout(timer);
    timer = setTimeout(flush, Math.max(0, Math.min(DRAFT_QUIET_MS, firstUnsavedAt + DRAFT_WRITE_BOUND_MS - now)));
  }

  function takeOwner(state) {
    owner = ownerOf(state);
    const drafts = owner.workspace === '' ? NO_DRAFTS : draftsOf(storage.draftsOf(owner.account, owner.workspace));
    saved = drafts;
    latest = drafts;
    store.update({ drafts });
  }

  const unsubscribe = store.subscribe((state, previous) => {
    if (!sameOwner(ownerOf(state), owner)) {
      flush();
      takeOwner(state);
      return;
    }
    if (state.drafts !== latest) {
      latest = state.drafts;
      scheduleWrite();
    }
    if (state.currentConversationId !== previous.currentConversationId) flush();
  });
  takeOwner(store.state);

  return {
    editDraft(text) {
      store.update((state) => ({ drafts: withDraftText(state.drafts, state.currentConversationId, String(text)) }));
    },
    flush,
    /** Forgets every draft of an account, in every workspace, here and in storage. */
    forgetAccount(account) {
      cancelWrite();
      saved = NO_DRAFTS;
      latest = NO_DRAFTS;
      store.update({ drafts: NO_DRAFTS });
      storage.forgetAccount(account);
    },
    stop() {
      flush();
      unsubscribe();
    },
  };
}
