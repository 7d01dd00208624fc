import { afterEach, describe, expect, it, vi } from 'vitest';
import { textFor } from '../../../src/text/i18n.js';
import { settle } from '../../support/native-stand-in.js';
import { $, $$, endTestPage, startChatPage, startTestPage } from '../../support/page.js';

const translate = (key, values) => textFor('en', key, values);

let page;
let socket;

function openChat(state = {}) {
  ({ socket, ...page } = startChatPage(
    { conversations: [{ id: 'a', title: 'Plans' }, { id: 'b', title: 'Budget' }], currentConversationId: 'a', ...state },
    { storage: { nm_lang: 'en' } },
  ));
}

afterEach(() => {
  endTestPage();
  vi.useRealTimers();
});

const attributeOf = (selector, name) => $$(selector).filter((element) => element.getAttribute(name) === 'true');

// Each state the views used to show with a class alone, read as assistive
// technology reads it, before and after the user changes it.
const STATES = [
  ['the open conversation (aria-current)', {
    open: () => {},
    read: () => attributeOf('.sb-row', 'aria-current').map((row) => row.dataset.id),
    change: () => page.actions.openConversation('b'),
    before: ['a'],
    after: ['b'],
  }],
  ['the font size (aria-pressed)', {
    open: () => page.actions.openSettings(),
    read: () => attributeOf('.settings-seg-item[data-font]', 'aria-pressed').map((button) => button.dataset.font),
    change: () => $('.settings-seg-item[data-font="1.15"]').click(),
    before: ['1'],
    after: ['1.15'],
  }],
  ['the style (aria-pressed)', {
    open: () => page.actions.openSettings(),
    read: () => attributeOf('.settings-seg-item[data-scheme]', 'aria-pressed').map((button) => button.dataset.scheme),
    change: () => $('.settings-seg-item[data-scheme="dark"]').click(),
    before: ['system'],
    after: ['dark'],
  }],
  ['the language (aria-pressed)', {
    open: () => page.actions.openSettings(),
    read: () => attributeOf('.settings-lang', 'aria-pressed').map((row) => row.dataset.lang),
    change: () => $('.settings-lang[data-lang="ja"]').click(),
    before: ['en'],
    after: ['ja'],
  }],
  ['the sidebar (aria-expanded, inert when collapsed)', {
    open: () => {},
    read: () => [$('#sbtoggle').getAttribute('aria-expanded'), $('#sidebar').hasAttribute('inert')],
    change: () => $('#sbtoggle').click(),
    before: ['true', false],
    after: ['false', true],
  }],
  ['an agent switch (aria-checked through the checkbox)', {
    open: () => page.actions.openSettings(),
    read: () => [$('#set-autoapprove').getAttribute('role'), $('#set-autoapprove').checked],
    change: () => $('#set-autoapprove').click(),
    before: ['switch', false],
    after: ['switch', true],
  }],
];

describe.each(STATES)('%s', (_, row) => {
  it('is exposed, and follows a change', () => {
    openChat();
    row.open();
    expect(row.read()).toEqual(row.before);
    row.change();
    expect(row.read()).toEqual(row.after);
  });
});

describe('names', () => {
  it('the account line is a button that says it opens the account menu, in the page language', () => {
    openChat({ user: { name: 'Kim', email: 'kim@example.com' } });
    const line = $('.sb-account');
    expect(line.localName).toBe('button');
    expect(line.textContent.replace(/\s+/g, ' ').trim()).toBe(`kim@example.com ${translate('accountMenuOpen')}`);
    page.actions.changeLanguage('ja');
    expect(line.textContent).toContain(textFor('ja', 'accountMenuOpen'));
  });

  it('each switch is named by its title and described by its description', () => {
    openChat();
    page.actions.openSettings();
    for (const id of ['set-autonomous', 'set-autoapprove']) {
      const input = $(`#${id}`);
      expect(document.getElementById(input.getAttribute('aria-labelledby')).className).toBe('settings-row-title');
      expect(document.getElementById(input.getAttribute('aria-describedby')).className).toBe('settings-row-sub');
    }
  });
});

const announced = () => $('#announcer').textContent;

// What the live region says after each event, and that it says nothing
// while a reply is still streaming.
describe('the live region', () => {
  it('reads a step, then a streamed reply once it is complete, as plain text', () => {
    openChat();
    socket.deliver({ type: 'agent_step', text: 'Reading the board' });
    expect(announced()).toBe('Reading the board');
    socket.deliver({ type: 'chat_chunk', streamId: 's', delta: '## Done\n\nThree **tasks** fin' });
    socket.deliver({ type: 'chat_chunk', streamId: 's', delta: 'ished.\n\n- one\n- two' });
    expect(announced()).toBe('Reading the board');
    socket.deliver({ type: 'chat_chunk', streamId: 's', done: true });
    expect(announced()).toBe('Done\nThree tasks finished.\none\ntwo');
  });

  it('reads a reply that arrives whole, but not a history', () => {
    openChat();
    socket.deliver({ type: 'chat', text: 'Sure: `npm test`' });
    expect(announced()).toBe('Sure: npm test');
    page.actions.openConversation('b');
    socket.deliver({
      type: 'convo_history',
      conversationId: 'b',
      messages: [{ role: 'user', text: 'old question' }, { role: 'bot', text: 'old answer' }],
    });
    expect(announced()).toBe('Sure: npm test');
  });

  it('reads the sign-in error', async () => {
    page = startTestPage({ storage: { nm_lang: 'en' } });
    page.native.on('google_login', () => {
      throw 'closed';
    });
    await page.actions.restoreSession();
    await page.actions.signInWithGoogle();
    expect(announced()).toBe(`${translate('errGoogleLogin')} (closed)`);
  });

  it('reads the same creation error again when it comes again', async () => {
    openChat({ jwt: 'jwt-1' });
    page.native.on('create_workspace', () => {
      throw 'refused';
    });
    vi.useFakeTimers();
    page.actions.openAccountPanel();
    page.actions.openCreateWorkspace();
    vi.advanceTimersToNextFrame();
    vi.useRealTimers();
    const regionLines = [];
    new MutationObserver(() => regionLines.push(announced())).observe($('#announcer'), { childList: true });
    for (let attempt = 0; attempt < 2; attempt += 1) {
      await page.actions.createWorkspace('Guild');
      await settle();
    }
    expect(regionLines.filter((line) => line === translate('errCreateWs'))).toHaveLength(2);
    expect($('#ws-create-name').getAttribute('aria-invalid')).toBe('true');
  });
});
