// What assistive technology reads out without the user moving to it: the
// agent's step line, a reply once it is complete, the sign-in and
// creation errors, and that a Copy went through. One polite live region, outside the page's root so that
// no screen drawing replaces it and no modal layer makes it inert. A
// streamed reply is announced once, when it ends, never piece by piece.
import { replyPlainText } from '../markdown/reply-plain-text.js';
import { textFor } from '../text/i18n.js';

/** Appends the live region to the document's body and keeps it speaking for the state. */
export function mountAnnouncer(store, doc = document) {
  const region = doc.createElement('div');
  region.id = 'announcer';
  region.className = 'visually-hidden';
  region.setAttribute('role', 'status');
  region.setAttribute('aria-live', 'polite');
  region.setAttribute('aria-atomic', 'true');
  doc.body.append(region);

  // Each announcement is a new element, so the same words twice (the same
  // error again) are still a change that is read.
  function announce(texts) {
    const said = texts.filter((text) => text !== '');
    if (said.length === 0) return;
    const line = doc.createElement('div');
    line.textContent = said.join('\n');
    region.replaceChildren(line);
  }

  store.subscribe((state, previous) => {
    const texts = [];
    if (state.signInMessage !== previous.signInMessage) texts.push(state.signInMessage);
    if (state.creationError !== previous.creationError) texts.push(state.creationError);
    if (state.step !== previous.step) texts.push(state.step);
    // The worker connection records each reply that came in whole; a
    // history never counts as one.
    if (state.lastReply !== previous.lastReply && state.lastReply !== null) {
      texts.push(replyPlainText(state.lastReply.text, doc));
    }
    if (state.lastCopy !== previous.lastCopy && state.lastCopy !== null) texts.push(textFor(state.language, 'copied'));
    announce(texts);
  });
}
