import { afterEach, describe, expect, it, vi } from 'vitest';
import { textFor } from '../../../../src/text/i18n.js';
import { refuse } from '../../../support/native-stand-in.js';
import { $, $$, endTestPage, pressKey, startChatPage } from '../../../support/page.js';

let page;
let socket;

// The engine's custom highlight registry as the page uses it: named sets of
// ranges. jsdom has none; Chromium's real one is checked in the browser tests.
class HighlightStandIn extends Set {
  priority = 0;
}

function openChat({ highlights = true } = {}) {
  ({ socket, ...page } = startChatPage({}, { storage: { nm_lang: 'en' } }));
  page.native.on('copy_text', () => null);
  if (highlights) {
    vi.stubGlobal('Highlight', HighlightStandIn);
    vi.stubGlobal('CSS', { highlights: new Map() });
  }
}

afterEach(() => endTestPage());

const translate = (key, values) => textFor('en', key, values);
const deliver = (message) => socket.deliver(message);
const reply = (text) => deliver({ type: 'chat', text });
const piece = (delta, done = false) => deliver({ type: 'chat_chunk', streamId: 's1', delta, done });
const copied = () => page.native.callsOf('copy_text').map((args) => args.text);

async function clickAndWaitForCopy(button) {
  const before = copied().length;
  button.click();
  await vi.waitFor(() => expect(copied()).toHaveLength(before + 1));
  return copied().at(-1);
}

describe('copying a code block', () => {
  it.each([
    ['CRLF line ends', '```\r\nls -la\r\ncd /tmp\r\n```', 'ls -la\ncd /tmp'],
    ['a lone CR, which the page shows as a line break', '```\na\rb\n```', 'a\nb'],
    ['a trailing empty line', '```\necho hi\n\n```', 'echo hi\n'],
    ['no lines', '```\n```', ''],
    ['one empty line', '```\n\n```', ''],
    ['spaces and tabs at the ends of lines', '```\n\tx = 1  \n```', '\tx = 1  '],
    ['markup characters', '```\n<b>&amp;</b>\n```', '<b>&amp;</b>'],
    ['a fence the whole reply leaves open', 'intro\n```py\nprint(1)\n', 'print(1)\n'],
  ])('copies the block as shown: %s', async (_name, text, expected) => {
    openChat();
    reply(text);
    const [button] = $$('#msgs .code-copy');
    expect(button.title).toBe(translate('copyCode'));
    expect(await clickAndWaitForCopy(button)).toBe(expected);
    expect($('#msgs pre').textContent).toBe(expected);
  });

  it('gives each block its own button', async () => {
    openChat();
    reply('```\nfirst\n```\nbetween\n```\nsecond\n```');
    const buttons = $$('#msgs .code-copy');
    expect(buttons).toHaveLength(2);
    expect(await clickAndWaitForCopy(buttons[1])).toBe('second');
    expect(await clickAndWaitForCopy(buttons[0])).toBe('first');
  });

  it('gives a streamed block its button once its fence has closed, then copies it whole', async () => {
    openChat();
    piece('Run:\n```sh\n');
    const lines = Array.from({ length: 40 }, (_, index) => `echo ${index}`);
    for (const line of lines) piece(`${line}\n`);
    // Still being written: no button yet, while its text grows in runs.
    expect($$('#msgs .code-copy')).toHaveLength(0);
    piece('```');
    piece('\nDone.');
    const [button] = $$('#msgs .code-copy');
    expect(button).toBeDefined();
    expect(await clickAndWaitForCopy(button)).toBe(lines.join('\n'));
    expect($$('#msgs .code-copy')).toHaveLength(1);
  });

  it('copies a block still in runs exactly as shown, and buttons it when the reply ends', async () => {
    openChat();
    piece('```\n');
    const lines = Array.from({ length: 20 }, (_, index) => `line ${index}`);
    piece(lines.join('\r\n'));
    expect($$('#msgs .code-copy')).toHaveLength(0);
    expect($('#msgs pre').children.length).toBeGreaterThan(1);
    piece('', true);
    expect(await clickAndWaitForCopy($('#msgs .code-copy'))).toBe(lines.join('\n'));
  });

  it('keeps the reply as the renderer drew it around the button', () => {
    openChat();
    reply('# Title\n```\nx\n```\ntail');
    const bubble = $('#msgs .msg.bot');
    expect([...bubble.children].map((child) => child.nodeName)).toEqual(['H1', 'DIV', 'P']);
    expect(bubble.querySelector('.code-block').innerHTML.startsWith('<pre><code>x</code></pre><button')).toBe(true);
    expect(bubble.textContent).toBe('Titlextail');
  });
});

describe('copying a message', () => {
  it('copies a reply as the Markdown that came, and a user message as it was sent', async () => {
    openChat();
    $('#inp').value = 'run **this**\n  for me';
    pressKey($('#inp'), 'Enter');
    reply('**Sure**:\r\n```\nls\n```\n');
    const [mine, bot] = $$('#msgs .msg-copy');
    expect(mine.title).toBe(translate('copyMessage'));
    expect(await clickAndWaitForCopy(mine)).toBe('run **this**\n  for me');
    expect(await clickAndWaitForCopy(bot)).toBe('**Sure**:\r\n```\nls\n```\n');
  });

  it('copies a streamed reply as far as it has come', async () => {
    openChat();
    piece('one ');
    piece('two');
    expect(await clickAndWaitForCopy($('#msgs .msg-copy'))).toBe('one two');
  });

  it('shows and announces a copy that went through, for a moment', async () => {
    openChat();
    vi.useFakeTimers();
    reply('text');
    const button = $('#msgs .msg-copy');
    button.click();
    await vi.waitFor(() => expect(button.classList.contains('copied')).toBe(true));
    expect(button.title).toBe(translate('copied'));
    expect($('#announcer').textContent).toBe(translate('copied'));
    vi.advanceTimersByTime(2000);
    expect(button.classList.contains('copied')).toBe(false);
    expect(button.title).toBe(translate('copyMessage'));
    vi.useRealTimers();
  });

  it('falls back to the page clipboard without a native side, and shows nothing when both fail', async () => {
    openChat();
    page.native.on('copy_text', refuse('unknown command: copy_text'));
    const written = [];
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText: async (text) => written.push(text) } });
    reply('hello');
    const button = $('#msgs .msg-copy');
    button.click();
    await vi.waitFor(() => expect(written).toEqual(['hello']));
    await vi.waitFor(() => expect(button.classList.contains('copied')).toBe(true));

    vi.stubGlobal('navigator', { ...navigator, clipboard: undefined });
    reply('second');
    const second = $$('#msgs .msg-copy')[1];
    second.click();
    expect(await page.actions.copyText('second')).toBe(false);
    expect(second.classList.contains('copied')).toBe(false);
  });

  it('sends no NUL to the native side', async () => {
    openChat();
    expect(await page.actions.copyText('a\u0000b')).toBe(true);
    expect(copied()).toEqual(['ab']);
  });
});

// The find bar's field, count and the text of the highlights.
const findInput = () => $('#findinput');
const count = () => $('#findcount').textContent;
// Painted matches are static ranges, which have no text of their own.
function textOfRange({ startContainer, startOffset, endContainer, endOffset }) {
  const live = document.createRange();
  live.setStart(startContainer, startOffset);
  live.setEnd(endContainer, endOffset);
  return live.toString();
}
const highlighted = (name) => [...(CSS.highlights.get(name) ?? [])].map(textOfRange);

function type(text) {
  findInput().value = text;
  findInput().dispatchEvent(new Event('input', { bubbles: true }));
}

describe('find in the conversation', () => {
  function conversation() {
    openChat();
    $('#inp').value = 'Where is the Café?';
    pressKey($('#inp'), 'Enter');
    reply('The **ca**fé is here.\n\n```\nCAFE = 1\n```\n\n| a |\n|---|\n| café |');
  }

  it('opens through openFind, highlights every match in order and counts them', () => {
    conversation();
    expect(page.openFind()).toBe(true);
    expect($('#findbar').hidden).toBe(false);
    expect(document.activeElement).toBe(findInput());
    type('cafe');
    expect(count()).toBe(translate('findCount', { current: 1, total: 4 }));
    expect(highlighted('find-match')).toEqual(['Café', 'café', 'CAFE', 'café']);
    expect(highlighted('find-current')).toEqual(['Café']);
    // The match across the bold mark is one range over two text nodes.
    const [, acrossBold] = CSS.highlights.get('find-match');
    expect(acrossBold.startContainer).not.toBe(acrossBold.endContainer);
  });

  it('opens with Ctrl+F from the composer', () => {
    conversation();
    const event = pressKey($('#inp'), 'f', { ctrlKey: true });
    expect(event.defaultPrevented).toBe(true);
    expect($('#findbar').hidden).toBe(false);
    expect(document.activeElement).toBe(findInput());
  });

  it('goes round the matches with Enter and Shift+Enter', () => {
    conversation();
    page.openFind();
    type('CAFÉ');
    const current = () => [count(), highlighted('find-current')[0]];
    const next = () => pressKey(findInput(), 'Enter');
    const previous = () => pressKey(findInput(), 'Enter', { shiftKey: true });
    const of = (n) => translate('findCount', { current: n, total: 4 });
    expect(next().defaultPrevented).toBe(true);
    expect(current()).toEqual([of(2), 'café']);
    next();
    next();
    expect(current()).toEqual([of(4), 'café']);
    next();
    expect(current()).toEqual([of(1), 'Café']);
    previous();
    expect(current()).toEqual([of(4), 'café']);
    $('#findprev').click();
    expect(current()).toEqual([of(3), 'CAFE']);
    $('#findnext').click();
    expect(current()).toEqual([of(4), 'café']);
  });

  it.each([
    ['accents in the text', 'Résumé and resume and RESUME', 'resume', ['Résumé', 'resume', 'RESUME']],
    ['accents in the query', 'naive naïve', 'naïve', ['naive', 'naïve']],
    ['a combining mark', 'cafe\u0301 cafe', 'café', ['cafe\u0301', 'cafe']],
    ['Korean', '한글 검색 한', '한', ['한', '한']],
    ['words split by marks', '**fo**o and `foo`', 'foo', ['foo', 'foo']],
    ['not across blocks', 'ab\n\ncd\n- ef', 'bc', []],
  ])('matches regardless of case and accents: %s', (_name, text, query, expected) => {
    openChat();
    reply(text);
    page.openFind();
    type(query);
    expect(highlighted('find-match')).toEqual(expected);
  });

  it('keeps up with a growing reply and holds the current match', () => {
    openChat();
    piece('step one; ');
    page.openFind();
    type('step');
    piece('step two; ');
    expect(count()).toBe(translate('findCount', { current: 1, total: 2 }));
    pressKey(findInput(), 'Enter');
    piece('```\nstep three\n');
    piece('step four');
    expect(count()).toBe(translate('findCount', { current: 2, total: 4 }));
    expect(highlighted('find-match')).toEqual(['step', 'step', 'step', 'step']);
    const current = page.openFind() && CSS.highlights.get('find-current');
    const [range] = current;
    expect(range.startContainer.data.slice(range.startOffset)).toMatch(/^step two/);
  });

  it('says so when nothing matches, and shows no highlight', () => {
    conversation();
    page.openFind();
    type('zebra');
    expect(count()).toBe(translate('findNoMatches'));
    expect(highlighted('find-match')).toEqual([]);
    pressKey(findInput(), 'Enter');
    expect(count()).toBe(translate('findNoMatches'));
    type('');
    expect(count()).toBe('');
  });

  it('closes on Escape: highlights gone, the keyboard back where it was', () => {
    conversation();
    const row = $('#newchat');
    row.focus();
    page.openFind();
    type('cafe');
    pressKey(findInput(), 'Escape');
    expect($('#findbar').hidden).toBe(true);
    expect([...CSS.highlights.values()].every((highlight) => highlight.size === 0)).toBe(true);
    expect(document.activeElement).toBe(row);
    // Opened again from the composer, closed with its button.
    $('#inp').focus();
    page.openFind();
    expect(findInput().value).toBe('cafe');
    expect(count()).toBe(translate('findCount', { current: 1, total: 4 }));
    $('#findclose').click();
    expect(document.activeElement).toBe($('#inp'));
  });

  it('finds a new conversation afresh, and counts without an engine highlight registry', () => {
    openChat({ highlights: false });
    reply('alpha beta alpha');
    $('#findopen').click();
    expect(document.activeElement).toBe(findInput());
    type('alpha');
    expect(count()).toBe(translate('findCount', { current: 1, total: 2 }));
    page.actions.startNewChat();
    expect(count()).toBe(translate('findNoMatches'));
    reply('alpha');
    expect(count()).toBe(translate('findCount', { current: 1, total: 1 }));
  });

  it('does nothing before the chat view is drawn', () => {
    ({ socket, ...page } = startChatPage({}, { storage: { nm_lang: 'en' } }));
    page.store.update({ screen: { name: 'signin' } });
    expect(page.openFind()).toBe(false);
  });
});
