// The user at the keyboard and mouse of the program's window. The keyboard
// is used wherever the page takes it; the few clicks go to places read off
// screenshots of the 1040x720 window (its menubar takes the top 27 px).
import { join } from 'node:path';
import { until } from './processes.mjs';
import {
  showsAccountPanel, showsChatView, showsCreationDialog, showsSettingsPage, showsSignInScreen, signInMessageShown,
} from './pixels.mjs';

const ACCOUNT_LINE = { x: 86, y: 50 };
const NEW_CHAT_BUTTON = { x: 123, y: 93 };
const FIRST_CONVERSATION_ROW_Y = 150;
const CONVERSATION_ROW_STEP = 38;
// Blue background above the logo: clicking there moves the keyboard's
// starting point to the top of the sign-in screen without pressing anything.
const SIGN_IN_BACKGROUND = { x: 520, y: 100 };
const COMPOSER = { x: 620, y: 683 };
const AUTONOMOUS_SWITCH = { x: 796, y: 163 };

// The account panel rests on the window's bottom edge and grows upwards,
// so its items are found from the bottom: log out, settings, then the
// launcher item (taller, only while the desktop agent is online), agent
// set-up (managers only), create, billing (managers only), and the rows of
// the other workspaces above them.
const PANEL_X = 100;
const PANEL_SETTINGS_TOP = 596;
const PANEL_ITEM_HEIGHT = 49;
const PANEL_LAUNCHER_HEIGHT = 66;
const PANEL_ROW_HEIGHT = 56;
const PANEL_ROW_GAP = 8;

export function accountPanelPositions({ manager, launcher, otherWorkspaces }) {
  const below = (items) => ({ x: PANEL_X, y: Math.round(PANEL_SETTINGS_TOP + (items + 0.5) * PANEL_ITEM_HEIGHT) });
  const positions = { settings: below(0), logout: below(1) };
  let top = PANEL_SETTINGS_TOP;
  const stack = (name, height) => {
    positions[name] = { x: PANEL_X, y: Math.round(top - height / 2) };
    top -= height;
  };
  if (launcher) stack('launcher', PANEL_LAUNCHER_HEIGHT);
  if (manager) stack('setup', PANEL_ITEM_HEIGHT);
  stack('create', PANEL_ITEM_HEIGHT);
  if (manager) stack('billing', PANEL_ITEM_HEIGHT);
  top -= PANEL_ROW_GAP;
  positions.rows = [];
  for (let index = otherWorkspaces - 1; index >= 0; index -= 1) {
    positions.rows[index] = { x: PANEL_X, y: Math.round(top - PANEL_ROW_HEIGHT / 2) };
    top -= PANEL_ROW_HEIGHT + PANEL_ROW_GAP;
  }
  return positions;
}

// The chat view with no overlay over it, not even the end of a fade.
const showsBareChatView = (file, options) => showsChatView(file, { ...options, tolerance: 3 });

// What each account panel item leaves on screen once it has taken effect;
// the items that open a page in the browser only close the panel.
const AFTER_PANEL_ITEM = {
  settings: [showsSettingsPage, 'the settings page'],
  create: [showsCreationDialog, 'the workspace creation dialog, faded in'],
  logout: [showsSignInScreen, 'the sign-in screen'],
};
const PANEL_CLOSED = [showsBareChatView, 'the chat view with the account panel faded out'];

// `scheme` is the style the page shows ('light' or 'dark'): the views are
// recognised by its colours.
export class User {
  constructor(app, { scheme = 'light' } = {}) {
    this.app = app;
    this.scheme = scheme;
  }

  async pressGoogleButton() {
    await this.app.click(SIGN_IN_BACKGROUND.x, SIGN_IN_BACKGROUND.y);
    // Apple first, then Google.
    await this.app.key('Tab', 'Tab', 'Return');
  }

  // Sends a message from the composer, which has the focus whenever the
  // chat view is on screen and no overlay lies over it.
  async send(text) {
    await this.app.type(text);
    await this.app.key('Return');
  }

  // Opening a conversation leaves the focus on its sidebar row.
  async clickComposer() {
    await this.app.click(COMPOSER.x, COMPOSER.y);
  }

  async startNewChat() {
    await this.app.click(NEW_CHAT_BUTTON.x, NEW_CHAT_BUTTON.y);
  }

  async openConversation(index) {
    await this.app.click(NEW_CHAT_BUTTON.x, FIRST_CONVERSATION_ROW_Y + index * CONVERSATION_ROW_STEP);
  }

  // `layout` says what the panel holds: { manager, launcher, otherWorkspaces }.
  // A click sent while the panel still fades in may land before its items
  // have taken their places, so this returns once the fade has ended.
  async openAccountPanel(layout) {
    await this.app.click(ACCOUNT_LINE.x, ACCOUNT_LINE.y);
    await this.waitUntilShown(showsAccountPanel, 'the account panel, faded in');
    this.panel = accountPanelPositions(layout);
  }

  // Returns once the item has taken effect on screen (see AFTER_PANEL_ITEM).
  async pickInAccountPanel(item) {
    const position = this.panel[item];
    if (!position) throw new Error(`the account panel holds no ${item} item in this layout`);
    await this.app.click(position.x, position.y);
    await this.waitUntilShown(...(AFTER_PANEL_ITEM[item] ?? PANEL_CLOSED));
  }

  async switchToWorkspaceRow(index) {
    const position = this.panel.rows[index];
    await this.app.click(position.x, position.y);
    await this.waitUntilShown(...PANEL_CLOSED);
  }

  // The creation dialog puts the focus in its name field.
  async createWorkspace(name) {
    await this.pickInAccountPanel('create');
    await this.app.type(name);
    await this.app.key('Return');
  }

  async flipAutonomousSwitch() {
    await this.app.click(AUTONOMOUS_SWITCH.x, AUTONOMOUS_SWITCH.y);
  }

  // Escape closes the settings page, the creation dialog and the account
  // panel alike, and the chat view lies under each of them.
  async pressEscape() {
    await this.app.key('Escape');
    await this.waitUntilShown(showsBareChatView, 'the chat view with every overlay closed');
  }

  // Takes screenshots until `shows` holds for two in a row. A closing
  // account panel leaves the page on a timer as long as its fade, and until
  // then it takes the next click: a second screenshot after the fade has
  // ended gives that timer its turn. On a timeout the last screenshot goes
  // to the artifacts.
  async waitUntilShown(shows, what, { timeoutMs = 20000 } = {}) {
    let shownBefore = false;
    let file = null;
    try {
      return await until(async () => {
        file = await this.app.glance();
        const shown = await shows(file, { scheme: this.scheme });
        const settled = shown && shownBefore;
        shownBefore = shown;
        return settled ? file : null;
      }, { timeoutMs, intervalMs: 50, what });
    } catch (error) {
      if (!file) throw error;
      const name = `waiting-for-${what.replace(/[^a-z0-9]+/gi, '-')}`;
      this.app.keep(name, file);
      throw new Error(`${error.message} (last screenshot: ${join(this.app.screenshots, `${name}.png`)})`, { cause: error });
    }
  }

  async waitForChatView(name) {
    return this.captureWhen((file) => showsChatView(file, { scheme: this.scheme }), name, 'the chat view');
  }

  // Captures until the sign-in screen shows (the page may still be loading
  // or leaving another view).
  async waitForSignInScreen(name, { withMessage = false } = {}) {
    return this.captureWhen(async (file) => (await showsSignInScreen(file)) && (!withMessage || await signInMessageShown(file)),
      name, `the sign-in screen${withMessage ? ' with a message' : ''}`);
  }

  // Captures until `holds` does for a capture, and keeps that one as the
  // screenshot `name` (on a timeout, the last one taken); returns it as
  // App.keep does.
  async captureWhen(holds, name, what) {
    let file = null;
    try {
      await until(async () => {
        file = await this.app.glance();
        return holds(file);
      }, { timeoutMs: 20000, intervalMs: 300, what });
    } finally {
      if (file) file = this.app.keep(name, file);
    }
    return file;
  }
}
