// The shape of the page's state, what it is at start, and the rules that
// derive values from it. No DOM here.
import { NO_DRAFTS } from './draft-rules.js';

export const DEFAULT_WORKSPACE_NAME = 'nomari';

/** What a signed-out page shows of the account. */
export const SIGNED_OUT = Object.freeze({
  orgId: '',
  jwt: '',
  wsName: DEFAULT_WORKSPACE_NAME,
  user: Object.freeze({ name: '', email: '' }),
  workspaces: Object.freeze([]),
});

/** What belongs to one workspace's connection and goes with it. */
export const NO_WORKSPACE_STATE = Object.freeze({
  conversations: Object.freeze([]),
  currentConversationId: '',
  requestedConversationId: '',
  streamIds: Object.freeze([]),
  desktopOnline: false,
  launcherVersion: null,
  // Messages handed back after their connection was lost unconfirmed:
  // { text }, a new object each time (the texts are back in their drafts);
  // null once the user sends again.
  unsent: null,
  // The composer's text of each conversation of this workspace, the new
  // chat's under '' (state/draft-rules.js); the draft keeper fills it from
  // web storage for the account and workspace.
  drafts: NO_DRAFTS,
});

/**
 * The state at start. `screen` is replaced by a new object each time a
 * screen is drawn anew; `overlay` ('account', 'settings' or 'shortcuts') and `dialog`
 * ('create-workspace') are what lies over it.
 */
export function initialState({
  language,
  fontScale,
  sidebarCollapsed,
  agentSettings,
  notifyReplies = true,
  spellCheck = true,
  colorSchemeSetting = 'system',
  systemColorScheme = null,
}) {
  return {
    screen: null,
    overlay: null,
    dialog: null,
    language,
    fontScale,
    // The user's choice of style: 'system', 'light' or 'dark'.
    colorSchemeSetting,
    // What the desktop asks for, 'light' or 'dark'; null until the native
    // side has said.
    systemColorScheme,
    sidebarCollapsed,
    agentSettings,
    // The agent settings as the service last sent them on the connection, a
    // new object each time; null until it has. The settings actions take
    // them over into `agentSettings`.
    agentSettingsFromService: null,
    // Whether a reply that comes in while the user is away from the window
    // is announced on the desktop.
    notifyReplies,
    // Whether the web view checks the spelling of what the user types.
    spellCheck,
    // Whether the program starts with the desktop session, as the native
    // side last read it; null until it has said (or where it cannot).
    startAtLogin: null,
    // Counts the requests to put the keyboard in the composer; the chat
    // view follows each change.
    composerFocusRequests: 0,
    // 'none', 'connecting' (a first connection), 'open', 'lost' (an open
    // connection closed), 'reconnecting' or 'offline'.
    connection: 'none',
    signInBusy: false,
    signInMessage: '',
    creationBusy: false,
    creationError: '',
    ...SIGNED_OUT,
    ...NO_WORKSPACE_STATE,
    messages: Object.freeze([]),
    // The reply being streamed, shown after `messages` (see message-rules.js).
    streaming: null,
    step: '',
    // The latest reply that came in whole, { conversationId, text }: a new
    // object for each one, so a change of it means one more reply.
    lastReply: null,
    // The latest copy to the clipboard that went through: a new object for
    // each one, so that each is announced.
    lastCopy: null,
  };
}

/** Changes that draw a screen anew; whatever lay over the old one goes with it. */
export function showScreen(name) {
  return { screen: { name }, overlay: null, dialog: null };
}

/** The style the page shows: the user's choice, else the desktop's, else light. */
export function effectiveColorScheme(state) {
  if (state.colorSchemeSetting === 'light' || state.colorSchemeSetting === 'dark') return state.colorSchemeSetting;
  return state.systemColorScheme ?? 'light';
}

/** Whether the style still waits for the desktop's answer. */
export function colorSchemePending(state) {
  return state.colorSchemeSetting === 'system' && state.systemColorScheme === null;
}

export function currentWorkspace(state) {
  return state.workspaces.find((workspace) => workspace?.id === state.orgId) ?? null;
}

const KOREAN_POSSESSIVE_ENDING = /\s*의\s*(회사|워크스페이스|팀|조직)\s*$/;

/** Drops a Korean "X's company/workspace/team" ending; never empties the name. */
export function workspaceDisplayName(name) {
  const shortened = name.replace(KOREAN_POSSESSIVE_ENDING, '').trim();
  return shortened === '' ? name : shortened;
}

/** The font scale as a number; 1 for a stored text that is not one. */
export function fontScaleOf(scaleText) {
  const scale = parseFloat(scaleText);
  return Number.isNaN(scale) || scale === 0 ? 1 : scale;
}

/** The text sizes the settings page offers and the keyboard steps through, smallest first. */
export const FONT_SCALES = Object.freeze([0.9, 1, 1.15]);

/**
 * The size one step larger (`direction` 1) or smaller (-1) than `scale`,
 * kept within the offered sizes; a scale between two steps goes to the
 * nearer one in that direction.
 */
export function steppedFontScale(scale, direction) {
  const tolerance = 0.01;
  if (direction > 0) return FONT_SCALES.find((size) => size > scale + tolerance) ?? FONT_SCALES.at(-1);
  return FONT_SCALES.findLast((size) => size < scale - tolerance) ?? FONT_SCALES[0];
}
