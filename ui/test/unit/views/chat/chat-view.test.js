import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { textFor } from '../../../../src/text/i18n.js';
import { shownMessages } from '../../../../src/state/message-rules.js';
import { renderMessageText } from '../../../../src/markdown/render.js';
import { randomMarkdown, randomPieces, randomSource } from '../../../support/random-markdown.js';
import { $, $$, endTestPage, pressKey, startChatPage } from '../../../support/page.js';

let page;
let socket;

// A signed-in page on the chat screen, in English, with `state` in place.
function openChat(state = {}, storage = {}) {
  ({ socket, ...page } = startChatPage(state, { storage: { nm_lang: 'en', ...storage } }));
  socket.sent.length = 0;
}

afterEach(() => endTestPage());

const translate = (key, values) => textFor('en', key, values);
const state = () => page.store.state;
const deliver = (message) => socket.deliver(message);
const appendStreamDelta = (streamId, delta) => deliver({ type: 'chat_chunk', streamId, delta });
const appendBotMessage = (text) => deliver({ type: 'chat', text });
const streamIndex = (streamId) => shownMessages(state()).findIndex((message) => message.streamId === streamId);
const streamText = (streamId) => shownMessages(state())[streamIndex(streamId)].text;
const streamBubble = (streamId) => $$('#msgs .msg')[streamIndex(streamId)];

function typeAndPress(text, options = {}) {
  const input = $('#inp');
  input.value = text;
  return pressKey(input, 'Enter', options);
}

describe('sidebar', () => {
  it('shows the no-chats text for an empty list', () => {
    openChat();
    expect($$('#convos .sb-empty').map((el) => el.textContent)).toEqual([translate('noChats')]);
  });

  it('lists conversations in order, untitled ones as a new chat, the current one active', () => {
    openChat({
      conversations: [
        { id: 'a', title: '  Plans  ' },
        { id: 'b', title: '   ' },
        { id: 'c' },
        { id: 'd', title: null },
      ],
      currentConversationId: 'c',
    });
    const rows = $$('#convos .sb-row');
    expect(rows.map((row) => [row.dataset.id, row.textContent, row.classList.contains('active')])).toEqual([
      ['a', 'Plans', false],
      ['b', translate('newChat'), false],
      ['c', translate('newChat'), true],
      ['d', translate('newChat'), false],
    ]);
  });

  it('escapes conversation titles and ids', () => {
    openChat({ conversations: [{ id: '"><b>x', title: '<img src=x onerror=alert(1)>' }] });
    const row = $('.sb-row');
    expect(row.dataset.id).toBe('"><b>x');
    expect(row.textContent).toBe('<img src=x onerror=alert(1)>');
    expect($('#convos img')).toBeNull();
  });

  it.each([
    [{ name: 'Kim', email: 'kim@example.com' }, 'kim@example.com', 'kim@example.com'],
    [{ name: '  Kim ', email: '' }, 'Kim', 'Kim'],
    [{ name: '', email: '' }, 'userFallback', 'userFallback'],
  ])('account line for %o', (user, shown, tooltip) => {
    openChat({ user });
    const expected = (text) => (text === 'userFallback' ? translate('userFallback') : text);
    expect($('.sb-acc-name').textContent).toBe(expected(shown));
    expect($('.sb-account').title).toBe(expected(tooltip));
  });

  it('renders collapsed from storage and stores each toggle', () => {
    openChat({}, { nm_sb_collapsed: '1' });
    expect($('.shell').classList.contains('collapsed')).toBe(true);
    page.actions.toggleSidebar();
    expect($('.shell').classList.contains('collapsed')).toBe(false);
    expect(localStorage.getItem('nm_sb_collapsed')).toBe('0');
    $('#sbtoggle').click();
    expect(localStorage.getItem('nm_sb_collapsed')).toBe('1');
  });

  it('names the workspace in the empty state', () => {
    openChat({ wsName: 'Design' });
    expect($('.empty-desc').textContent).toBe(translate('askAnything', { name: 'Design' }));
    expect($('#empty').style.display).toBe('flex');
  });
});

describe('composer', () => {
  beforeEach(() => openChat());

  it('sends on Enter: user bubble, chat message, empty composer, processing step', () => {
    page.store.update({ currentConversationId: 'conv-9' });
    const event = typeAndPress('  hello  ');
    expect(event.defaultPrevented).toBe(true);
    const [chat] = socket.sentOfType('chat');
    expect(Object.keys(chat)).toEqual(['type', 'id', 'text', 'orgId', 'deptId', 'conversationId', 'issuedAt']);
    expect(chat).toMatchObject({ text: 'hello', orgId: 'org-1', deptId: '', conversationId: 'conv-9' });
    expect(chat.id).toMatch(/^c-[0-9a-z]+$/);
    expect(typeof chat.issuedAt).toBe('number');
    expect($$('#msgs .msg.mine').map((el) => el.textContent)).toEqual(['hello']);
    expect($('#inp').value).toBe('');
    expect($('#step').textContent).toBe(translate('processing'));
    expect($('#empty').style.display).toBe('none');
  });

  it('leaves Shift+Enter to the text area and sends inner line breaks', () => {
    const event = typeAndPress('line one', { shiftKey: true });
    expect(event.defaultPrevented).toBe(false);
    expect(socket.sent).toEqual([]);
    typeAndPress('\nline one\nline two\n');
    expect(socket.sentOfType('chat')[0].text).toBe('line one\nline two');
  });

  it('sends nothing for white space and keeps it', () => {
    typeAndPress('  \n ');
    expect(socket.sent).toEqual([]);
    expect($('#inp').value).toBe('  \n ');
    expect($('#msgs').children).toHaveLength(0);
  });

  it.each([
    ['closed', () => { socket.readyState = 3; }],
    ['missing', () => page.worker.drop()],
  ])('drops a send while the connection is %s and keeps the text', (_, breakConnection) => {
    breakConnection();
    typeAndPress('hello');
    $('#send').click();
    expect(socket.sent).toEqual([]);
    expect($('#inp').value).toBe('hello');
    expect($('#msgs').children).toHaveLength(0);
    expect($('#step').textContent).toBe('');
  });

  it('shows the user text as plain text and the agent text rendered', () => {
    typeAndPress('**not bold** <b>x</b>');
    appendBotMessage('**bold** <b>x</b>');
    const [mine, bot] = $$('#msgs .msg');
    expect(mine.className).toBe('msg mine');
    expect(mine.textContent).toBe('**not bold** <b>x</b>');
    expect(mine.children).toHaveLength(0);
    expect(bot.className).toBe('msg bot');
    expect(bot.innerHTML).toBe('<p><strong>bold</strong> &lt;b&gt;x&lt;/b&gt;</p>');
  });
});

describe('conversations', () => {
  beforeEach(() => openChat({ conversations: [{ id: 'a', title: 'A' }, { id: 'b', title: 'B' }] }));

  it('opens a conversation from its row and asks for its history', () => {
    appendBotMessage('old');
    page.store.update({ step: 'working' });
    $('.sb-row[data-id="b"]').click();
    expect(state().currentConversationId).toBe('b');
    expect(state().requestedConversationId).toBe('b');
    expect(socket.sent).toEqual([{ type: 'convo_history', conversationId: 'b' }]);
    expect($('#msgs').children).toHaveLength(0);
    expect($('#step').textContent).toBe('');
    expect($('.sb-row.active').dataset.id).toBe('b');
  });

  it('does nothing on a row click without an open connection', () => {
    socket.readyState = 0;
    appendBotMessage('kept');
    $('.sb-row[data-id="a"]').click();
    expect(state().currentConversationId).toBe('');
    expect(socket.sent).toEqual([]);
    expect($('#msgs').children).toHaveLength(1);
  });

  it('accepts a history only for the conversation requested last', () => {
    page.actions.openConversation('a');
    page.actions.openConversation('b');
    deliver({ type: 'convo_history', conversationId: 'a', messages: [{ role: 'user', text: 'from a' }] });
    expect($('#msgs').children).toHaveLength(0);
    deliver({
      type: 'convo_history',
      conversationId: 'b',
      messages: [{ role: 'user', text: 'question' }, { role: 'agent', text: '**answer**' }, { role: 'user' }],
    });
    expect($$('#msgs .msg').map((el) => [el.className, el.textContent])).toEqual([
      ['msg mine', 'question'],
      ['msg bot', 'answer'],
      ['msg mine', ''],
    ]);
  });

  it('fills the view with a history that arrives after a new chat was started', () => {
    page.actions.openConversation('a');
    page.actions.startNewChat();
    expect(state().currentConversationId).toBe('');
    expect($('.sb-row.active')).toBeNull();
    deliver({ type: 'convo_history', conversationId: 'a', messages: [{ role: 'user', text: 'hi' }] });
    expect(state().currentConversationId).toBe('a');
    expect($('.sb-row.active').dataset.id).toBe('a');
    expect($('#msgs').textContent).toBe('hi');
  });

  it('new chat empties the view, clears the step and sends nothing', () => {
    page.actions.openConversation('a');
    socket.sent.length = 0;
    appendBotMessage('x');
    page.store.update({ step: 'step' });
    $('#newchat').click();
    expect($('#msgs').children).toHaveLength(0);
    expect($('#step').textContent).toBe('');
    expect($('#empty').style.display).toBe('flex');
    expect(socket.sent).toEqual([]);
    expect(state().requestedConversationId).toBe('a');
  });
});

describe('streamed replies', () => {
  beforeEach(() => openChat());

  it('keeps one buffer per stream id and re-renders the whole text so far', () => {
    appendStreamDelta('s1', '| a | b |\n');
    appendStreamDelta('s2', 'other');
    appendStreamDelta('s1', '|---|---|\n| 1 | 2 |');
    const bubbles = $$('#msgs .msg.bot');
    expect(bubbles).toHaveLength(2);
    expect(bubbles[0].querySelector('table td').textContent).toBe('1');
    expect(bubbles[1].textContent).toBe('other');
    expect(streamText('s1')).toBe('| a | b |\n|---|---|\n| 1 | 2 |');
  });

  it('gives pieces without a stream id one shared buffer', () => {
    deliver({ type: 'chat_chunk', delta: 'one ' });
    deliver({ type: 'chat_chunk', delta: 'two' });
    expect($$('#msgs .msg.bot').map((el) => el.textContent)).toEqual(['one two']);
  });

  it('drops later pieces of a stream whose bubble was cleared away', () => {
    appendStreamDelta('s1', 'first');
    page.actions.startNewChat();
    appendStreamDelta('s1', ' more');
    expect($('#msgs').children).toHaveLength(0);
    expect(state().messages).toEqual([]);
  });

  // What the bubble held when each piece replaced its whole content.
  function fullRenderMarkup(text) {
    const holder = document.createElement('div');
    holder.innerHTML = renderMessageText(text);
    return holder.innerHTML;
  }

  // A code block's text as shown: its runs of lines are blocks, so one line
  // break stands between two of them.
  function shownCode(pre) {
    const runs = [...pre.children].filter((child) => child.nodeName === 'SPAN');
    return runs.length === 0 ? pre.textContent : runs.map((run) => run.textContent).join('\n');
  }

  // A bubble's markup as the user sees, selects and copies it: the same
  // blocks and text, with a code block's text in one node however the
  // streaming split it into runs, and without the Copy buttons the view
  // puts beside finished code blocks.
  function asShown(bubble) {
    const copy = bubble.cloneNode(true);
    for (const block of copy.querySelectorAll('.code-block')) block.replaceWith(block.querySelector('pre'));
    for (const pre of copy.querySelectorAll('pre')) {
      const code = document.createElement('code');
      code.textContent = shownCode(pre);
      pre.replaceChildren(code);
    }
    return copy.innerHTML;
  }

  // Runs of a code block, but its last, that end with an empty line: the
  // engine draws no empty line at the end of a block, so it would vanish.
  function runsEndingEmpty(bubble) {
    return [...bubble.querySelectorAll('pre')].flatMap((pre) => [...pre.children].slice(0, -1))
      .map((run) => run.textContent)
      .filter((text) => text === '' || text.endsWith('\n'));
  }

  // Characters outside the BMP whose two UTF-16 halves sit in two text nodes.
  function splitCharacters(element) {
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    const split = [];
    let previous = null;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (previous && /[\uD800-\uDBFF]$/.test(previous.data) && /^[\uDC00-\uDFFF]/.test(node.data)) {
        split.push(previous.data.slice(-1) + node.data[0]);
      }
      previous = node;
    }
    return split;
  }

  it('shows what the full rendering of the text so far shows after every piece', { timeout: 120_000 }, () => {
    const random = randomSource(4242);
    for (let round = 0; round < 200; round += 1) {
      const streamId = `s${round}`;
      const pieces = randomPieces(random, randomMarkdown(random, 25));
      page.actions.startNewChat();
      let text = '';
      for (const piece of pieces) {
        text += piece;
        appendStreamDelta(streamId, piece);
        const bubble = streamBubble(streamId);
        const shown = asShown(bubble);
        const expected = fullRenderMarkup(text);
        const split = [...splitCharacters(bubble), ...runsEndingEmpty(bubble)];
        if (shown !== expected || split.length > 0) {
          expect.fail(`pieces ${JSON.stringify(pieces)} up to ${JSON.stringify(text)}:\n`
            + `shown    ${JSON.stringify(shown)}\nexpected ${JSON.stringify(expected)}\nsplit ${JSON.stringify(split)}`);
        }
      }
    }
  });

  it('keeps the nodes of finished blocks while the reply grows', () => {
    appendStreamDelta('s1', '# title\n\nfirst paragraph\n\n');
    const heading = $('#msgs .msg.bot h1');
    appendStreamDelta('s1', '| a |\n|---|\n');
    appendStreamDelta('s1', '| 1 |\n');
    const bubble = $('#msgs .msg.bot');
    expect(bubble.firstChild).toBe(heading);
    expect(bubble.innerHTML).toBe(fullRenderMarkup(streamText('s1')));
  });

  it('keeps one bubble for a streamed reply through its end and a message after it', () => {
    appendStreamDelta('s1', 'first ');
    const bubble = streamBubble('s1');
    appendBotMessage('in between');
    appendStreamDelta('s1', 'second');
    deliver({ type: 'chat_chunk', streamId: 's1', done: true });
    appendStreamDelta('s2', 'next');
    expect($$('#msgs .msg').map((element) => element.textContent)).toEqual(['first second', 'in between', 'next']);
    expect($$('#msgs .msg')[0]).toBe(bubble);
    expect(state().messages.map((message) => message.text)).toEqual(['first second', 'in between']);
    expect(state().streaming).toMatchObject({ streamId: 's2', text: 'next' });
  });

  it('grows a code block being written in place', () => {
    appendStreamDelta('s1', 'intro\n```\nconst a = 1 < 2;\n');
    appendStreamDelta('s1', 'x');
    const pre = $('#msgs .msg.bot pre');
    // The HTML parser drops NUL characters from text; so must the growing block.
    for (const piece of ['let b', ' = a && "x";\n', '// <tag>', ' a\rb', ' nul\u0000here', '\nend']) {
      appendStreamDelta('s1', piece);
      expect($('#msgs .msg.bot pre')).toBe(pre);
      expect(asShown($('#msgs .msg.bot'))).toBe(fullRenderMarkup(streamText('s1')));
    }
    // A line end split between pieces, then the closing fence.
    for (const piece of ['\r', '\nmore', '\n```\nafter']) {
      appendStreamDelta('s1', piece);
      expect(asShown($('#msgs .msg.bot'))).toBe(fullRenderMarkup(streamText('s1')));
    }
  });

  it.each([
    ['a CR, then a CRLF', ['```\n\r', '\r\n']],
    ['a line with a CR, then a CRLF and more', ['```\nx\r', '\r\ny']],
    ['two CRs, then a LF', ['```\nx\r', '\r', '\n', 'y']],
    ['a CR, then a LF', ['```\nx\r', '\ny']],
  ])('shows %s across pieces in a code block as the full rendering does', (_name, pieces) => {
    for (const piece of pieces) {
      appendStreamDelta('s1', piece);
      expect(asShown($('#msgs .msg.bot'))).toBe(fullRenderMarkup(streamText('s1')));
    }
  });

  it('keeps the two halves of a character that arrive in two pieces in one text node', () => {
    appendStreamDelta('s1', '```\nsmile ');
    appendStreamDelta('s1', '\uD83D');
    appendStreamDelta('s1', '\uDE00 done');
    const pre = $('#msgs .msg.bot pre');
    expect(shownCode(pre)).toBe('smile 😀 done');
    expect(splitCharacters(pre)).toEqual([]);
  });

  it('keeps a long code block being written in runs of whole lines', () => {
    appendStreamDelta('s1', '```\n');
    const lines = Array.from({ length: 300 }, (_, index) => `line ${index}\n`);
    for (const line of lines) {
      appendStreamDelta('s1', line.slice(0, 3));
      appendStreamDelta('s1', line.slice(3));
    }
    const pre = $('#msgs .msg.bot pre');
    expect(shownCode(pre)).toBe(lines.join(''));
    const runs = [...pre.children].map((run) => run.textContent.split('\n'));
    expect(runs.map((run) => run.length)).toEqual([...Array(18).fill(16), 13]);
    expect(runs.flat().slice(0, 2)).toEqual(['line 0', 'line 1']);
  });

  it('scrolls to the end after each piece', () => {
    const messages = $('#msgs');
    Object.defineProperty(messages, 'scrollHeight', { configurable: true, value: 900 });
    messages.scrollTop = 0;
    appendStreamDelta('s1', 'x');
    expect(messages.scrollTop).toBe(900);
  });
});
