// The find bar over the message area: a field, "n of m", previous, next
// and close. Enter goes to the next match and Shift+Enter to the previous
// one; Escape closes the bar, takes the highlights away and gives the
// keyboard back to where it was. The bar is not modal: the rest of the
// chat stays usable while it is open.
import { escapeHtml } from '../../text/escape-html.js';
import { translatedElement } from '../../text/i18n.js';
import { chevronDownIcon, chevronUpIcon, closeIcon, searchIcon } from '../shared/icons.js';
import { createConversationFind } from './conversation-find.js';

function iconButton(id, key, icon, t) {
  return `<button id="${id}" type="button" data-i18n-title="${key}" title="${escapeHtml(t(key))}">${icon}</button>`;
}

function barMarkup(t) {
  return `
  ${translatedElement(t, 'span', 'findInConversation', 'visually-hidden', 'findlabel')}
  <input id="findinput" type="text" autocomplete="off" spellcheck="false" aria-labelledby="findlabel" data-i18n-ph="findInConversation" placeholder="${escapeHtml(t('findInConversation'))}">
  <span id="findcount" class="find-count" role="status"></span>
  ${iconButton('findprev', 'findPrevious', chevronUpIcon, t)}
  ${iconButton('findnext', 'findNext', chevronDownIcon, t)}
  ${iconButton('findclose', 'findClose', closeIcon, t)}`;
}

// Where the keyboard may go back to: still in the page and not made inert.
const canTakeFocus = (element) =>
  element instanceof HTMLElement && element.isConnected && !element.closest('[inert]');

/**
 * Adds the find button and the (hidden) bar to `main`, finding in
 * `container` over the messages of `list`, the message list. `t()` is the current
 * language's lookup; `fallbackFocus()` the control that takes the keyboard
 * when the one the bar opened from is gone. Returns `open()`, `close()`,
 * `isOpen()`, `messagesChanged()` and `languageChanged()`.
 */
export function mountFindBar(main, container, list, { t, fallbackFocus }) {
  main.insertAdjacentHTML('beforeend', iconButton('findopen', 'findInConversation', searchIcon, t()));
  const bar = document.createElement('div');
  bar.id = 'findbar';
  bar.className = 'find-bar';
  bar.setAttribute('role', 'search');
  bar.hidden = true;
  bar.innerHTML = barMarkup(t());
  main.append(bar);
  const input = bar.querySelector('#findinput');
  const count = bar.querySelector('#findcount');
  const find = createConversationFind(container, list);
  let opener = null;

  function showCount() {
    const { current, total } = find.status();
    if (input.value === '') count.textContent = '';
    else count.textContent = total === 0 ? t()('findNoMatches') : t()('findCount', { current, total });
  }

  function open() {
    if (bar.hidden) {
      const active = document.activeElement;
      opener = active && !bar.contains(active) ? active : null;
      bar.hidden = false;
      // Those texts not read ahead yet are read now rather than at the
      // first keystroke, which then costs no more than the others however
      // long the conversation.
      find.prepare();
      if (input.value !== '') find.search(input.value);
      showCount();
    }
    input.focus();
    input.select();
  }

  function close() {
    if (bar.hidden) return;
    bar.hidden = true;
    find.clear();
    const target = canTakeFocus(opener) ? opener : fallbackFocus();
    opener = null;
    target?.focus();
  }

  function step(by) {
    find.step(by);
    showCount();
  }

  const findButton = main.querySelector('#findopen');
  // A click on the button leaves the keyboard where it was, so that closing
  // the bar gives it back there.
  findButton.addEventListener('mousedown', (event) => event.preventDefault());
  findButton.addEventListener('click', open);
  input.addEventListener('input', () => {
    find.search(input.value);
    showCount();
  });
  input.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    step(event.shiftKey ? -1 : 1);
  });
  bar.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    close();
  });
  bar.querySelector('#findprev').addEventListener('click', () => step(-1));
  bar.querySelector('#findnext').addEventListener('click', () => step(1));
  bar.querySelector('#findclose').addEventListener('click', close);
  // Matches that scroll into view are painted once per frame at most.
  let paintPending = false;
  container.addEventListener('scroll', () => {
    if (bar.hidden || paintPending) return;
    paintPending = true;
    requestAnimationFrame(() => {
      paintPending = false;
      if (!bar.hidden) find.scrolled();
    });
  }, { passive: true });

  return {
    open,
    close,
    isOpen: () => !bar.hidden,
    status: () => find.status(),
    currentRange: () => find.currentRange(),
    // `settled`: whether the settled messages changed, not only the reply
    // being streamed, which is read when searched and never ahead.
    messagesChanged({ settled = true } = {}) {
      // Texts read while nobody searches make opening the bar cheap.
      if (bar.hidden || input.value === '') {
        if (settled) find.readAhead();
        return;
      }
      find.refresh();
      showCount();
    },
    languageChanged: showCount,
  };
}
