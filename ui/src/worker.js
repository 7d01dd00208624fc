// The one WebSocket to the worker: opening it, sending on it, and what each
// message that arrives does to the session and the views.
import { WORKER_ORIGIN } from './config.js';
import { translate } from './i18n.js';
import { applyAccountSettings, session, storedAgentSettings } from './state.js';
import {
  appendMessage,
  appendStreamDelta,
  clearMessages,
  renderChatShell,
  renderConversationList,
  setStep,
  updateEmptyState,
} from './chat.js';
import { renderAccountPanel } from './account-panel.js';
import { renderSignIn, showSignInMessage } from './signin.js';
import { sendIfOpen } from './worker-send.js';
import {
  adoptedConversationId,
  belongsOnScreen,
  convoListMessage,
  nextDesktopStatus,
  parseFrame,
  registerMessage,
  resultText,
  taskResultText,
  textOrEmpty,
  workerUrl,
} from './worker-protocol.js';

export function connectWorker(workerToken) {
  const socket = new WebSocket(workerUrl(WORKER_ORIGIN, workerToken));
  session.socket = socket;
  let opened = false;

  // Handlers are properties, not listeners, so that a workspace switch or a
  // sign-out can detach them before closing a connection it gives up.
  socket.onopen = () => {
    opened = true;
    socket.send(JSON.stringify(registerMessage()));
    socket.send(JSON.stringify(convoListMessage()));
    renderChatShell();
  };
  socket.onmessage = (event) => {
    const message = parseFrame(event.data);
    if (!message) return;
    try {
      handleWorkerMessage(message);
    } catch {
      // One bad message must not stop the ones after it.
    }
  };
  socket.onerror = () => {
    try {
      socket.close();
    } catch {
      // The close event that follows is what matters.
    }
  };
  socket.onclose = () => {
    if (opened) return;
    renderSignIn();
    showSignInMessage(translate('errConnectFailed'));
  };
}

const handlers = {
  convo_list(message) {
    if (!Array.isArray(message.conversations)) return;
    session.conversations = message.conversations;
    renderConversationList();
  },

  convo_created(message) {
    const id = adoptedConversationId(message, session.currentConversationId);
    if (id === null) return;
    session.currentConversationId = id;
    sendIfOpen(convoListMessage());
  },

  convo_history(message) {
    if (message.conversationId !== session.requestedConversationId) return;
    session.currentConversationId = message.conversationId;
    clearMessages();
    const entries = Array.isArray(message.messages) ? message.messages : [];
    for (const entry of entries) {
      appendMessage(entry?.role === 'user' ? 'user' : 'bot', textOrEmpty(entry?.text));
    }
    renderConversationList();
    updateEmptyState();
  },

  desktop_status(message) {
    const status = nextDesktopStatus(message, session.launcherVersion);
    session.desktopOnline = status.online;
    session.launcherVersion = status.launcherVersion;
    if (document.querySelector('.acct-backdrop')) renderAccountPanel();
  },

  agent_step(message) {
    if (!belongsOnScreen(message, session.currentConversationId)) return;
    if (typeof message.text === 'string' && message.text !== '') setStep(message.text);
  },

  chat_chunk(message) {
    if (!belongsOnScreen(message, session.currentConversationId)) return;
    if (message.done) {
      setStep('');
      return;
    }
    appendStreamDelta(textOrEmpty(message.streamId), textOrEmpty(message.delta));
  },

  chat(message) {
    if (!belongsOnScreen(message, session.currentConversationId)) return;
    setStep('');
    appendMessage('bot', textOrEmpty(message.text));
  },

  result(message) {
    setStep('');
    const text = resultText(message);
    if (text !== null) appendMessage('bot', text);
  },

  task_result(message) {
    setStep('');
    const text = taskResultText(message);
    if (text !== null) appendMessage('bot', text);
  },

  org_settings(message) {
    applyAccountSettings(message);
    if (!document.querySelector('.settings-page')) return;
    const stored = storedAgentSettings();
    const autonomousSwitch = document.getElementById('set-autonomous');
    const autoApproveSwitch = document.getElementById('set-autoapprove');
    if (autonomousSwitch) autonomousSwitch.checked = stored.autonomous;
    if (autoApproveSwitch) autoApproveSwitch.checked = stored.autoApprove;
  },
};

/** Applies one parsed worker message; unknown types are ignored. */
export function handleWorkerMessage(message) {
  const handler = Object.hasOwn(handlers, message?.type) ? handlers[message.type] : null;
  if (handler) handler(message);
}
