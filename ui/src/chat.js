// The chat view: sidebar with the account line and the conversation list,
// the message area, the step line and the composer. It is rendered anew
// each time a worker connection opens and shows what that connection sends.
import { STORAGE_KEYS, escapeHtml, newMessageId, readStored, session, writeStored } from './state.js';
import { translate, translatedElement } from './i18n.js';
import { renderMessageText } from './render.js';
import { createStreamRenderer } from './render-stream.js';
import { openAccountPanel } from './account-panel.js';
import { identityLine } from './account-identity.js';
import { sendIfOpen, workerIsOpen } from './worker-send.js';
import { newChatIcon, sidebarIcon } from './icons.js';

// Streamed pieces without a stream id all go to this one buffer.
const UNNAMED_STREAM = '';

function byId(id) {
  return document.getElementById(id);
}

function shellMarkup() {
  const collapsed = readStored(STORAGE_KEYS.sidebarCollapsed) === '1';
  const account = identityLine(session.user, translate('userFallback'));
  const tooltip = session.user.email !== '' ? session.user.email : account;
  return `
<div class="shell${collapsed ? ' collapsed' : ''}">
  <aside class="sidebar">
    <div class="sb-account" title="${escapeHtml(tooltip)}">
      <span class="sb-acc-name">${escapeHtml(account)}</span>
    </div>
    <div class="sb-head">
      <button id="newchat" class="sb-new" type="button">${newChatIcon}${translatedElement('span', 'newChat')}</button>
    </div>
    <div id="convos" class="sb-list"></div>
  </aside>
  <main class="main">
    <button id="sbtoggle" class="sb-toggle" type="button" data-i18n-title="sidebarToggleTitle" title="${escapeHtml(translate('sidebarToggleTitle'))}">${sidebarIcon}</button>
    <div class="msgwrap">
      <div id="empty" class="empty">
        ${translatedElement('div', 'howCanIHelp', 'empty-title')}
        <div class="empty-desc">${escapeHtml(translate('askAnything', { name: session.wsName }))}</div>
      </div>
      <div id="msgs"></div>
    </div>
    <div id="step" class="step"></div>
    <div class="composer">
      <textarea id="inp" rows="1" data-i18n-ph="messagePlaceholder" placeholder="${escapeHtml(translate('messagePlaceholder'))}"></textarea>
      <button id="send" type="button" data-i18n-title="sendTitle" title="${escapeHtml(translate('sendTitle'))}">↑</button>
    </div>
  </main>
</div>`;
}

/** Replaces the root's content with the chat view and wires its controls. */
export function renderChatShell() {
  const app = byId('app');
  app.innerHTML = shellMarkup();
  byId('send').addEventListener('click', sendChat);
  byId('newchat').addEventListener('click', startNewChat);
  byId('sbtoggle').addEventListener('click', toggleSidebar);
  app.querySelector('.sb-account').addEventListener('click', openAccountPanel);
  const input = byId('inp');
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      sendChat();
    }
  });
  input.addEventListener('input', () => fitComposer(input));
  input.focus();
  renderConversationList();
  updateEmptyState();
}

// The composer grows with its text; the style sheet caps its height.
function fitComposer(input) {
  input.style.height = 'auto';
  if (input.value !== '') input.style.height = `${input.scrollHeight}px`;
}

function conversationLabel(conversation) {
  const title = typeof conversation.title === 'string' ? conversation.title.trim() : '';
  return title !== '' ? title : translate('newChat');
}

/** Draws the sidebar's conversation list from the session. */
export function renderConversationList() {
  const list = byId('convos');
  if (!list) return;
  // The worker's list is kept as it came; an entry that is not an object
  // has nothing to show or open.
  const conversations = session.conversations.filter((entry) => entry !== null && typeof entry === 'object');
  if (conversations.length === 0) {
    list.innerHTML = `<div class="sb-empty">${escapeHtml(translate('noChats'))}</div>`;
    return;
  }
  list.innerHTML = conversations
    .map((conversation) => {
      const id = String(conversation.id ?? '');
      const active = id === session.currentConversationId ? ' active' : '';
      return `<button class="sb-row${active}" type="button" data-id="${escapeHtml(id)}">${escapeHtml(conversationLabel(conversation))}</button>`;
    })
    .join('');
  for (const row of list.querySelectorAll('.sb-row')) {
    row.addEventListener('click', () => openConversation(row.dataset.id));
  }
}

/** Empties the message area. */
export function clearMessages() {
  const messages = byId('msgs');
  if (messages) messages.replaceChildren();
}

function scrollToEnd() {
  const messages = byId('msgs');
  if (messages) messages.scrollTop = messages.scrollHeight;
}

/** Starts a new conversation on screen; the worker hears of it with the first message. */
export function startNewChat() {
  session.currentConversationId = '';
  clearMessages();
  setStep('');
  renderConversationList();
  updateEmptyState();
  byId('inp')?.focus();
}

/** Shows a conversation from the sidebar and asks the worker for its history. */
export function openConversation(id) {
  if (!workerIsOpen()) return;
  session.currentConversationId = id;
  session.requestedConversationId = id;
  clearMessages();
  setStep('');
  renderConversationList();
  updateEmptyState();
  sendIfOpen({ type: 'convo_history', conversationId: id });
}

/** Sends the composer's text as a chat message. */
export function sendChat() {
  const input = byId('inp');
  if (!input) return;
  const text = input.value.trim();
  if (text === '' || !workerIsOpen()) return;
  appendMessage('user', text);
  sendIfOpen({
    type: 'chat',
    id: newMessageId(),
    text,
    orgId: session.orgId,
    deptId: '',
    conversationId: session.currentConversationId,
    issuedAt: Date.now(),
  });
  input.value = '';
  fitComposer(input);
  setStep(translate('processing'));
}

function newBubble(role) {
  const bubble = document.createElement('div');
  bubble.className = role === 'user' ? 'msg mine' : 'msg bot';
  return bubble;
}

/** Appends a bubble: the user's text as plain text, the agent's rendered. */
export function appendMessage(role, text) {
  const messages = byId('msgs');
  if (!messages) return;
  const bubble = newBubble(role);
  if (role === 'user') bubble.textContent = text;
  else bubble.innerHTML = renderMessageText(text);
  messages.append(bubble);
  scrollToEnd();
  updateEmptyState();
}

/**
 * Adds one streamed piece to its reply. The bubble then holds the rendering
 * of the whole text so far, but only its open tail is rebuilt: the nodes of
 * settled blocks stay, so a long reply costs the same per piece as a short one.
 */
export function appendStreamDelta(streamId, piece) {
  const key = typeof streamId === 'string' ? streamId : UNNAMED_STREAM;
  let buffer = session.streams.get(key);
  if (!buffer) {
    const bubble = newBubble('bot');
    byId('msgs')?.append(bubble);
    buffer = { full: '', el: bubble, renderer: createStreamRenderer(), openNodes: [] };
    session.streams.set(key, buffer);
    updateEmptyState();
  }
  buffer.full += piece ?? '';
  const { settled, open, codeAdded } = buffer.renderer.push(piece);
  if (!appendToOpenCode(buffer, codeAdded)) {
    for (const node of buffer.openNodes) node.remove();
    if (settled !== '') buffer.el.insertAdjacentHTML('beforeend', settled);
    buffer.openNodes = appendMarkup(buffer.el, open);
  }
  scrollToEnd();
}

// A long code block being streamed grows by text appended to the block
// already shown, so each piece costs the same however long the block is.
function appendToOpenCode(buffer, added) {
  const code = buffer.openNodes.at(-1)?.lastChild;
  if (added === null || code?.nodeName !== 'CODE') return false;
  // The HTML parser would have turned carriage returns into line feeds and
  // dropped NUL characters.
  if (added !== '') code.append(added.replace(/\r\n?/g, '\n').replace(/\0/g, ''));
  return true;
}

// Parses markup at the end of an element and returns the nodes it made.
function appendMarkup(element, html) {
  if (html === '') return [];
  const before = element.lastChild;
  element.insertAdjacentHTML('beforeend', html);
  const added = [];
  for (let node = before ? before.nextSibling : element.firstChild; node; node = node.nextSibling) added.push(node);
  return added;
}

/** Shows a text on the step line; the empty text clears it. */
export function setStep(text) {
  const step = byId('step');
  if (step) step.textContent = text;
}

/** Hides the empty state once the message area holds anything. */
export function updateEmptyState() {
  const empty = byId('empty');
  if (!empty) return;
  const hasMessages = (byId('msgs')?.childElementCount ?? 0) > 0;
  empty.style.display = hasMessages ? 'none' : 'flex';
}

/** Collapses or expands the sidebar and remembers the choice. */
export function toggleSidebar() {
  const shell = document.querySelector('.shell');
  if (!shell) return;
  const collapsed = shell.classList.toggle('collapsed');
  writeStored(STORAGE_KEYS.sidebarCollapsed, collapsed ? '1' : '0');
}
