// The drafts of the workspace on screen: the composer's text of each
// conversation, the new chat's under the empty id. A drafts object is
// frozen and has no prototype, so any conversation id is a plain key; each
// change makes a new one. No DOM and no storage here.

/** Builds a drafts object from `[conversationId, text]` pairs; empty texts are no drafts. */
export function draftsOf(pairs) {
  const drafts = Object.create(null);
  for (const [conversationId, text] of pairs) {
    if (text !== '') drafts[conversationId] = text;
  }
  return Object.freeze(drafts);
}

export const NO_DRAFTS = draftsOf([]);

/** The draft of a conversation; '' when it has none. */
export function draftText(drafts, conversationId) {
  return drafts[conversationId] ?? '';
}

/** The drafts with one conversation's text set; the empty text removes it. Unchanged drafts are returned as they are. */
export function withDraftText(drafts, conversationId, text) {
  if (draftText(drafts, conversationId) === text) return drafts;
  const next = Object.assign(Object.create(null), drafts);
  if (text === '') delete next[conversationId];
  else next[conversationId] = text;
  return Object.freeze(next);
}

/** Whether a conversation's draft has anything but white space, which is what the sidebar marks. */
export function holdsDraft(drafts, conversationId) {
  return /\S/.test(draftText(drafts, conversationId));
}

/**
 * Texts handed back unsent (`returned`: `{ conversationId, text }` in the
 * order they were sent) go into their conversations' drafts: each goes
 * ahead of what was typed there since, a blank line between, since it came
 * first.
 */
export function withTextsReturned(drafts, returned) {
  let next = drafts;
  for (const { conversationId, text } of [...returned].reverse()) {
    const typed = draftText(next, conversationId);
    next = withDraftText(next, conversationId, typed.trim() === '' ? text : `${text}\n\n${typed}`);
  }
  return next;
}

/**
 * The worker has given the new chat on screen its id: what was typed in the
 * composer since the first message went is that conversation's draft now.
 */
export function withNewChatAdopted(drafts, conversationId) {
  const typed = draftText(drafts, '');
  if (typed === '') return drafts;
  return withDraftText(withDraftText(drafts, '', ''), conversationId, typed);
}
