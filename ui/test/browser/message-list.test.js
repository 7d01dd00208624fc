// The message list's window in a real engine, where it has layout: a long
// conversation puts only a few screens of messages in the document, the
// reading position holds as messages come in above it, while a reply
// streams below it and through a history loaded again, the keyboard reaches
// every message, and find counts and reaches matches outside the window.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { startFileServer } from '../../../bench/streaming/file-server.js';
import { launchChromium } from './harness.js';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let server;
let browser;
let page;

beforeAll(async () => {
  server = await startFileServer({ folders: [['/ui/test/browser/pages/', 'ui/test/browser/pages/']] });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

beforeEach(async () => {
  page = await browser.newPage({ viewport: { width: 1040, height: 720 } });
  await page.goto(`${server.origin}/ui/test/browser/pages/message-list.html`);
  await page.waitForFunction(() => window.listPage !== undefined);
});

// Two frames drawn: the scroll events of the first have been handled.
const frames = () =>
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

async function open(count) {
  await page.evaluate((n) => window.listPage.store.update({ messages: window.listPage.conversation(n) }), count);
  await frames();
}

// The first message at least partly in view: its number and its top
// against the message area's.
function firstInView() {
  return page.evaluate(() => {
    const area = document.getElementById('msgs').getBoundingClientRect();
    const item = [...document.querySelectorAll('#msgs .msg-item')].find((element) => element.getBoundingClientRect().bottom > area.top);
    return { at: Number(item.getAttribute('aria-posinset')), top: item.getBoundingClientRect().top - area.top };
  });
}

function topOf(at) {
  return page.evaluate((n) => {
    const area = document.getElementById('msgs').getBoundingClientRect();
    return document.querySelector(`#msgs .msg-item[aria-posinset="${n}"]`).getBoundingClientRect().top - area.top;
  }, at);
}

const inDocument = () =>
  page.evaluate(() => [...document.querySelectorAll('#msgs .msg-item')].map((item) => Number(item.getAttribute('aria-posinset'))));

// Scrolls up a screen at a time, `screens` times.
async function scrollUp(screens) {
  for (let step = 0; step < screens; step += 1) {
    await page.evaluate(() => {
      const area = document.getElementById('msgs');
      area.scrollTop -= area.clientHeight;
    });
    await frames();
  }
}

describe('the message list in Chromium', () => {
  it('puts only the last few screens of a long conversation in the document, as a feed of its real size', async () => {
    await open(2000);
    const shown = await inDocument();
    expect(shown.length).toBeLessThan(60);
    expect(shown.at(-1)).toBe(2000);
    const feed = await page.evaluate(() => ({
      role: document.getElementById('msgs').getAttribute('role'),
      sizes: [...new Set([...document.querySelectorAll('#msgs article')].map((item) => item.getAttribute('aria-setsize')))],
      atEnd: (() => {
        const area = document.getElementById('msgs');
        return area.scrollHeight - area.scrollTop - area.clientHeight;
      })(),
    }));
    expect(feed).toEqual({ role: 'feed', sizes: ['2000'], atEnd: 0 });
  });

  it('holds the message in view where it was while older ones come in above, and lets far ones go', async () => {
    await open(500);
    for (let step = 0; step < 30; step += 1) {
      const before = await firstInView();
      // A small step up, into the margin where older messages come in.
      await page.evaluate(() => {
        document.getElementById('msgs').scrollTop -= 200;
      });
      await frames();
      expect(await topOf(before.at)).toBeCloseTo(before.top + 200, 0);
      await scrollUp(1);
    }
    const shown = await inDocument();
    expect(shown[0]).toBeLessThan(475);
    expect(shown.at(-1)).toBeLessThan(500);
    expect(shown.length).toBeLessThan(80);
  });

  it('keeps the position while a reply streams into the last message below it', async () => {
    await page.evaluate(() => {
      const messages = window.listPage.conversation(300);
      const streaming = { role: 'bot', streamId: 's1', text: 'Start', pieces: 1, piece: 'Start' };
      window.listPage.store.update({ messages, streaming });
    });
    await frames();
    await scrollUp(3);
    const before = await firstInView();
    for (let piece = 0; piece < 40; piece += 1) {
      await page.evaluate(() => {
        const { store } = window.listPage;
        const last = store.state.streaming;
        const piece = `\n\nline ${last.pieces} of the reply, long enough to wrap onto a second line of the bubble`;
        store.update({ streaming: { ...last, text: last.text + piece, piece, pieces: last.pieces + 1 } });
      });
    }
    await frames();
    expect(await firstInView()).toEqual(before);
    // At the end, the reader follows the reply as it grows.
    await page.evaluate(() => {
      const area = document.getElementById('msgs');
      area.scrollTop = area.scrollHeight;
    });
    await frames();
    await page.evaluate(() => {
      const { store } = window.listPage;
      const last = store.state.streaming;
      const reply = { ...last, text: `${last.text}\n\nthe end`, piece: '\n\nthe end', pieces: last.pieces + 1, done: true };
      store.update({ messages: [...store.state.messages, reply], streaming: null });
    });
    await frames();
    expect(await page.evaluate(() => {
      const area = document.getElementById('msgs');
      return area.scrollHeight - area.scrollTop - area.clientHeight;
    })).toBeLessThanOrEqual(2);
  });

  it('keeps the position through a history loaded again after a reconnection', async () => {
    await open(500);
    await scrollUp(12);
    const before = await firstInView();
    expect(before.at).toBeLessThan(495);
    // The history comes back as new objects with the same messages.
    await page.evaluate(() => {
      const { store } = window.listPage;
      store.update({ messages: store.state.messages.map((message) => ({ ...message })) });
    });
    await frames();
    const after = await firstInView();
    expect(after.at).toBe(before.at);
    expect(after.top).toBeCloseTo(before.top, 0);
  });

  it('takes the keyboard to every message: Home, End, PageUp and PageDown', async () => {
    await open(2000);
    const focused = () => page.evaluate(() => Number(document.activeElement.closest('.msg-item')?.getAttribute('aria-posinset')));
    await page.focus('#msgs .msg-item:last-child .msg-copy');
    await page.keyboard.press('Home');
    expect(await focused()).toBe(1);
    await page.keyboard.press('PageDown');
    await page.keyboard.press('PageDown');
    expect(await focused()).toBe(3);
    await page.keyboard.press('End');
    expect(await focused()).toBe(2000);
    await page.keyboard.press('PageUp');
    expect(await focused()).toBe(1999);
    // Walking up message by message brings each one in.
    for (let step = 0; step < 60; step += 1) await page.keyboard.press('PageUp');
    await frames();
    expect(await focused()).toBe(1939);
    expect(await inDocument()).toContain(1939);
  });

  it('counts matches in messages out of the document and brings the one it goes to in', async () => {
    await open(2000);
    // The first message is far out of the document; its question is found.
    expect(await inDocument()).not.toContain(1);
    await page.evaluate(() => window.listPage.openFind());
    await page.fill('#findinput', 'Question 0:');
    await frames();
    expect(await page.textContent('#findcount')).toBe('1 of 1');
    expect(await inDocument()).toContain(1);
    const current = await page.evaluate(() => {
      const range = CSS.highlights.get('find-current').values().next().value;
      const area = document.getElementById('msgs').getBoundingClientRect();
      const box = range.getBoundingClientRect();
      return { text: range.toString(), inView: box.top >= area.top && box.bottom <= area.bottom };
    });
    expect(current).toEqual({ text: 'Question 0:', inView: true });

    // A word in every reply: all of them counted, from the one in view on.
    await page.fill('#findinput', 'Reply');
    await page.press('#findinput', 'Shift+Enter');
    await page.press('#findinput', 'Shift+Enter');
    await frames();
    expect(await page.textContent('#findcount')).toBe('1499 of 1500');
    const shown = await inDocument();
    expect(shown).toContain(2000 - 1);
    expect(shown.length).toBeLessThan(80);
  });

  it('shows a match deep in a long reply by laying out that reply alone', async () => {
    await page.evaluate(() => {
      const messages = window.listPage.conversation(2000);
      const lines = Array.from({ length: 300 }, (_, line) => `Line ${line} of a long reply.`);
      messages[5] = { role: 'bot', text: [...lines.slice(0, 280), 'The needle is here.', ...lines.slice(280)].join('\n\n') };
      messages[1500] = { role: 'bot', text: [...lines.slice(0, 250), 'The haystack is here.', ...lines.slice(250)].join('\n\n') };
      window.listPage.store.update({ messages });
    });
    await frames();
    await page.evaluate(() => window.listPage.openFind());
    // Where the current match is, and which messages are in the document.
    const typed = (query) => page.evaluate((value) => {
      const input = document.getElementById('findinput');
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      const area = document.getElementById('msgs').getBoundingClientRect();
      const box = CSS.highlights.get('find-current').values().next().value.getBoundingClientRect();
      const items = [...document.querySelectorAll('#msgs .msg-item')];
      return {
        inDocument: items.map((item) => Number(item.getAttribute('aria-posinset'))),
        inView: box.top >= area.top && box.bottom <= area.bottom,
        fromMiddle: Math.abs((box.top + box.bottom) / 2 - (area.top + area.bottom) / 2),
        top: box.top,
      };
    }, query);
    const contiguous = (shown) => shown.every((place, at) => at === 0 || place === shown[at - 1] + 1);
    const currentTop = () => page.evaluate(() => CSS.highlights.get('find-current').values().next().value.getBoundingClientRect().top);
    // Back to a reply above the window, then on to one below it. Within the
    // keystroke's own task each reply is placed with the match in view and
    // nothing else laid out for it; the messages around it come by the
    // next frame without moving the view (near the end of the first reply,
    // the view's margin below needs the next message).
    const jumps = [
      { query: 'needle', reply: 6, fewestAfter: 2 },
      { query: 'haystack', reply: 1501, fewestAfter: 1 },
    ];
    for (const { query, reply, fewestAfter } of jumps) {
      const atOnce = await typed(query);
      expect(atOnce.inDocument).toEqual([reply]);
      expect(atOnce.inView).toBe(true);
      expect(atOnce.fromMiddle).toBeLessThan(30);
      await frames();
      const after = await inDocument();
      expect(after).toContain(reply);
      expect(after.length).toBeGreaterThanOrEqual(fewestAfter);
      expect(contiguous(after)).toBe(true);
      expect(Math.abs((await currentTop()) - atOnce.top)).toBeLessThan(1);
    }
  });

  it('fills the view at once after a jump, and the screens around it by the next frame', async () => {
    await open(2000);
    await page.focus('#msgs .msg-item:last-child .msg-copy');
    // Within the key's own task: the message gone to is in the document and
    // the view holds no bare edge.
    const atOnce = await page.evaluate(() => {
      const area = document.getElementById('msgs');
      document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Home', bubbles: true, cancelable: true }));
      document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'PageDown', bubbles: true, cancelable: true }));
      return {
        focused: Number(document.activeElement.closest('.msg-item')?.getAttribute('aria-posinset')),
        spaceBelow: area.scrollHeight - area.scrollTop - area.clientHeight,
      };
    });
    expect(atOnce.focused).toBe(2);
    expect(atOnce.spaceBelow).toBeGreaterThan(0);
    await frames();
    const later = await page.evaluate(() => {
      const area = document.getElementById('msgs');
      return { spaceBelow: area.scrollHeight - area.scrollTop - area.clientHeight, view: area.clientHeight };
    });
    expect(later.spaceBelow).toBeGreaterThanOrEqual(later.view);
  });

  it('gives axe nothing to object to in the feed', async () => {
    await open(500);
    await page.addScriptTag({ content: AXE_SOURCE });
    const violations = await page.evaluate(async () => (await window.axe.run('#msgs', { resultTypes: ['violations'] })).violations
      .map((violation) => `${violation.id}: ${violation.nodes.length}`));
    expect(violations).toEqual([]);
  });
});
