// The chat view: sidebar with the account line and the conversation list,
// the message area, the step line and the composer. It is drawn anew when a
// first connection opens (a sign-in, the restore, a workspace switch) and is
// then kept in step with the state; a connection that opens again after a
// loss leaves it as it is, and only the messages change when the
// conversation's history comes back. The composer shows the draft of the
// conversation on screen: what is typed goes into that draft, and opening
// another conversation shows that one's.
import { escapeHtml } from '../../text/escape-html.js';
import { translatedElement, translator } from '../../text/i18n.js';
import { identityLine } from '../shared/account-identity.js';
import { draftIcon, newChatIcon, sidebarIcon } from '../shared/icons.js';
import { draftText, holdsDraft } from '../../state/draft-rules.js';
import { createMessageList } from './message-list.js';
import { mountFindBar } from './find-bar.js';
import { createFontWarmup } from './font-warmup.js';
import { redrawKeepingFocus } from '../shared/modal-layer.js';

function shellMarkup(state, t) {
  const account = identityLine(state.user, t('userFallback'));
  const tooltip = state.user.email !== '' ? state.user.email : account;
  // A collapsed sidebar is inert: its controls are out of sight, so they
  // are out of Tab's reach too.
  const collapsed = state.sidebarCollapsed;
  return `
<div class="shell${collapsed ? ' collapsed' : ''}">
  <aside id="sidebar" class="sidebar"${collapsed ? ' inert' : ''}>
    <button class="sb-account" type="button" aria-haspopup="dialog" title="${escapeHtml(tooltip)}">
      <span class="sb-acc-name">${escapeHtml(account)}</span>
      ${translatedElement(t, 'span', 'accountMenuOpen', 'visually-hidden')}
    </button>
    <div class="sb-head">
      <button id="newchat" class="sb-new" type="button">${newChatIcon}${translatedElement(t, 'span', 'newChat')}</button>
    </div>
    <div id="convos" class="sb-list"></div>
  </aside>
  <main class="main">
    <h1 class="visually-hidden">${escapeHtml(state.wsName)}</h1>
    <button id="sbtoggle" class="sb-toggle" type="button" aria-controls="sidebar" aria-expanded="${!collapsed}" data-i18n-title="sidebarToggleTitle" title="${escapeHtml(t('sidebarToggleTitle'))}">${sidebarIcon}</button>
    <div class="msgwrap">
      <div id="empty" class="empty">
        ${translatedElement(t, 'div', 'howCanIHelp', 'empty-title')}
        <div class="empty-desc">${escapeHtml(t('askAnything', { name: state.wsName }))}</div>
      </div>
      <div id="msgs"></div>
    </div>
    <div id="step" class="step"></div>
    <div id="conn" class="conn-line" role="status" hidden></div>
    <div id="unsent" class="unsent-note" role="status" hidden></div>
    <div class="composer">
      <textarea id="inp" rows="1" spellcheck="true" data-i18n-ph="messagePlaceholder" placeholder="${escapeHtml(t('messagePlaceholder'))}"></textarea>
      <button id="send" type="button" data-i18n-title="sendTitle" title="${escapeHtml(t('sendTitle'))}"><span aria-hidden="true">↑</span></button>
    </div>
  </main>
</div>`;
}

// What the status line says in each state of the connection; nothing
// while it is open.
const CONNECTION_TEXT_KEYS = {
  connecting: 'statusConnecting',
  lost: 'statusReconnecting',
  reconnecting: 'statusReconnecting',
  offline: 'statusOffline',
};

function showConnection(app, state, t) {
  const line = app.querySelector('#conn');
  const key = CONNECTION_TEXT_KEYS[state.connection];
  line.hidden = key === undefined;
  line.textContent = key === undefined ? '' : t(key);
  // The composer stays editable; only sending waits for the connection.
  app.querySelector('#send').disabled = state.connection !== 'open';
}

// The note that a message was handed back unsent; it stays until the user
// sends again.
function showUnsentNote(app, state, t) {
  const note = app.querySelector('#unsent');
  note.hidden = state.unsent === null;
  note.textContent = state.unsent === null ? '' : t('messageNotSent');
}

function conversationLabel(conversation, t) {
  const title = typeof conversation.title === 'string' ? conversation.title.trim() : '';
  return title !== '' ? title : t('newChat');
}

function conversationListMarkup(state, t) {
  // The worker's list is kept as it came; an entry that is not an object
  // has nothing to show or open.
  const conversations = state.conversations.filter((entry) => entry !== null && typeof entry === 'object');
  if (conversations.length === 0) return `<div class="sb-empty">${escapeHtml(t('noChats'))}</div>`;
  return conversations
    .map((conversation) => {
      const id = String(conversation.id ?? '');
      const current = id === state.currentConversationId;
      const classes = current ? 'sb-row active' : 'sb-row';
      const currentMark = current ? ' aria-current="true"' : '';
      const label = escapeHtml(conversationLabel(conversation, t));
      const attributes = `type="button" data-id="${escapeHtml(id)}"${currentMark}`;
      if (!holdsDraft(state.drafts, id)) return `<button class="${classes}" ${attributes}>${label}</button>`;
      // The mark's name follows the title, after a space, for screen readers.
      return `<button class="${classes} has-draft" ${attributes}><span class="sb-row-title">${label}</span> <span class="sb-draft">${draftIcon}${translatedElement(t, 'span', 'draftMark', 'visually-hidden')}</span></button>`;
    })
    .join('');
}

// The conversations whose rows show the draft mark, as one text to compare.
function markedConversations(state) {
  return Object.keys(state.drafts)
    .filter((id) => holdsDraft(state.drafts, id))
    .sort()
    .join('\n');
}

// Shows the draft of the conversation on screen. The composer is left alone
// when it holds that text already, so typing keeps its caret; a text put in
// gets the caret at its end.
function showDraft(input, state) {
  const text = draftText(state.drafts, state.currentConversationId);
  if (input.value === text) return;
  input.value = text;
  input.setSelectionRange(text.length, text.length);
  fitComposer(input);
}

// The composer grows with its text; the style sheet caps its height.
function fitComposer(input) {
  input.style.height = 'auto';
  if (input.value !== '') input.style.height = `${input.scrollHeight}px`;
}

/**
 * Draws the chat view into `app` whenever the state asks for it anew, and
 * keeps it in step. Returns `openFind()`, which opens the find bar (or puts
 * the keyboard back in it) and says whether the chat view was there.
 */
export function mountChatView(app, store, actions) {
  let messageList = null;
  let findBar = null;
  let fontWarmup = null;
  const byId = (id) => app.querySelector(`#${id}`);

  function send() {
    const input = byId('inp');
    if (!actions.sendChat(input.value)) return;
    input.value = '';
    fitComposer(input);
  }

  function drawShell(state) {
    app.innerHTML = shellMarkup(state, translator(state.language));
    byId('send').addEventListener('click', send);
    byId('newchat').addEventListener('click', () => {
      actions.startNewChat();
      byId('inp').focus();
    });
    byId('sbtoggle').addEventListener('click', () => actions.toggleSidebar());
    app.querySelector('.sb-account').addEventListener('click', () => actions.openAccountPanel());
    byId('convos').addEventListener('click', (event) => {
      const row = event.target.closest('.sb-row');
      if (row) actions.openConversation(row.dataset.id);
    });
    const input = byId('inp');
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
        event.preventDefault();
        send();
      }
    });
    input.addEventListener('input', () => {
      actions.editDraft(input.value);
      fitComposer(input);
    });
    input.focus();
    messageList = createMessageList(byId('msgs'), { copyText: actions.copyText });
    fontWarmup = createFontWarmup(app.querySelector('.msgwrap'));
    findBar = mountFindBar(app.querySelector('.main'), byId('msgs'), messageList, {
      t: () => translator(store.state.language),
      fallbackFocus: () => byId('inp'),
    });
  }

  function showEmptyState() {
    byId('empty').style.display = messageList.isEmpty() ? 'flex' : 'none';
  }

  store.subscribe((state, previous) => {
    if (state.screen?.name !== 'chat') return;
    const drawn = state.screen !== previous.screen;
    if (drawn) drawShell(state);
    const t = translator(state.language);
    const languageChanged = state.language !== previous.language;
    if (
      drawn ||
      languageChanged ||
      state.conversations !== previous.conversations ||
      state.currentConversationId !== previous.currentConversationId ||
      (state.drafts !== previous.drafts && markedConversations(state) !== markedConversations(previous))
    ) {
      // Opening a row redraws the list; the keyboard stays on that row.
      redrawKeepingFocus(byId('convos'), () => {
        byId('convos').innerHTML = conversationListMarkup(state, t);
      });
    }
    if (languageChanged) {
      app.querySelector('.empty-desc').textContent = t('askAnything', { name: state.wsName });
    }
    if (drawn || state.messages !== previous.messages || state.streaming !== previous.streaming || languageChanged) {
      messageList.show(state.messages, state.streaming, state.language);
      // A streamed piece leaves the other messages as they were: nothing new to read ahead.
      const settledChanged = drawn || state.messages !== previous.messages;
      if (settledChanged) fontWarmup.messagesChanged(state.messages);
      findBar.messagesChanged({ settled: settledChanged || languageChanged });
    }
    if (languageChanged) findBar.languageChanged();
    if (drawn || state.connection !== previous.connection || languageChanged) showConnection(app, state, t);
    if (drawn || state.step !== previous.step) byId('step').textContent = state.step;
    if (drawn || state.unsent !== previous.unsent || languageChanged) showUnsentNote(app, state, t);
    if (drawn || state.drafts !== previous.drafts || state.currentConversationId !== previous.currentConversationId) {
      showDraft(byId('inp'), state);
    }
    if (!drawn && state.composerFocusRequests !== previous.composerFocusRequests) byId('inp').focus();
    if (state.sidebarCollapsed !== previous.sidebarCollapsed) {
      app.querySelector('.shell').classList.toggle('collapsed', state.sidebarCollapsed);
      app.querySelector('.sidebar').toggleAttribute('inert', state.sidebarCollapsed);
      byId('sbtoggle').setAttribute('aria-expanded', String(!state.sidebarCollapsed));
    }
    showEmptyState();
  });

  return {
    openFind() {
      if (store.state.screen?.name !== 'chat' || findBar === null) return false;
      findBar.open();
      return true;
    },
  };
}
