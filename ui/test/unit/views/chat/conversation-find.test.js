import { afterEach, describe, expect, it, vi } from 'vitest';
import { createConversationFind } from '../../../../src/views/chat/conversation-find.js';

// A message whose text counts how often it is read.
function message(role, text, extra = {}) {
  const made = { role, ...extra, reads: 0 };
  Object.defineProperty(made, 'text', {
    get() {
      made.reads += 1;
      return text;
    },
  });
  return made;
}

// A list whose messages are all out of the document, as most of a long
// conversation's are; nothing is painted.
function findOver(messages) {
  const list = {
    messages: () => messages,
    elementAt: () => null,
    windowRange: () => [0, 0],
    bringIn: () => null,
  };
  const highlights = { show() {}, clear() {}, available: () => false };
  return createConversationFind(document.createElement('div'), list, highlights);
}

// The engine's idle callbacks, run when the test says, each given no time
// beyond what it needs to make progress.
function idleCallbacks() {
  const queued = [];
  vi.stubGlobal('requestIdleCallback', (callback) => queued.push(callback));
  return {
    queued,
    runAll() {
      let slices = 0;
      while (queued.length > 0) {
        queued.shift()({ timeRemaining: () => 0, didTimeout: false });
        slices += 1;
      }
      return slices;
    },
  };
}

afterEach(() => vi.unstubAllGlobals());

describe('reading the texts ahead', () => {
  it('reads one text at least a slice, skips a streamed reply, and leaves nothing to read at the search', () => {
    const idle = idleCallbacks();
    const messages = [
      message('user', 'Where is the report?'),
      message('bot', 'The **report** is in `reports/`.'),
      message('bot', 'Still writing the report', { streamId: 's1', done: false }),
      message('bot', 'A finished report.', { streamId: 's0', done: true }),
    ];
    const find = findOver(messages);
    find.readAhead();
    find.readAhead();
    expect(idle.queued).toHaveLength(1);
    // Each slice is out of time after its first text.
    expect(idle.runAll()).toBe(3);
    expect(messages.map((shown) => shown.reads)).toEqual([1, 1, 0, 1]);

    find.prepare();
    find.search('report');
    expect(find.status()).toEqual({ current: 1, total: 5 });
    expect(messages.map((shown) => shown.reads)).toEqual([1, 1, 1, 1]);
  });

  it('reads a message again once it changed', () => {
    const idle = idleCallbacks();
    const messages = [message('user', 'one'), message('user', 'two')];
    const find = findOver(messages);
    find.readAhead();
    idle.runAll();
    messages[1] = message('user', 'two and one');
    find.readAhead();
    expect(idle.runAll()).toBe(1);
    find.search('one');
    expect(find.status()).toEqual({ current: 1, total: 2 });
  });
});
