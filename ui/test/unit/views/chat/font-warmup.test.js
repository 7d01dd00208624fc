import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFontWarmup } from '../../../../src/views/chat/font-warmup.js';

const bot = (text) => ({ role: 'bot', text });

describe('font warm-up', () => {
  let host;
  beforeEach(() => {
    vi.useFakeTimers();
    host = document.createElement('div');
    document.body.append(host);
  });
  afterEach(() => {
    host.remove();
    vi.useRealTimers();
  });

  // What the hidden element holds once the idle reading has run.
  function warmedAfter(...changes) {
    const warmup = createFontWarmup(host);
    for (const messages of changes) {
      warmup.messagesChanged(messages);
      vi.runAllTimers();
    }
    return host.querySelector('.font-warmup').textContent;
  }

  it.each([
    { name: 'nothing for text in ASCII', messages: [bot('plain `code` and **bold**')], warmed: '' },
    { name: 'one character of each block a text uses', messages: [bot('café naïve — 한국어 résumé')], warmed: 'é—한국어' },
    { name: 'a block already warmed once only', messages: [bot('é'), { role: 'user', text: 'è ü' }, bot('ä é')], warmed: 'é' },
    { name: 'a character beyond the 16-bit range whole', messages: [bot('done 🎉 and 🎊')], warmed: '🎉' },
  ])('$name', ({ messages, warmed }) => {
    expect(warmedAfter(messages)).toBe(warmed);
  });

  it('adds the scripts of messages that come later', () => {
    const first = bot('Привет');
    expect(warmedAfter([first], [first, bot('こんにちは')])).toBe('Пこ');
  });

  it('stays hidden from assistive technology and out of the message list', () => {
    warmedAfter([bot('한국어')]);
    const sample = host.querySelector('.font-warmup');
    expect(sample.getAttribute('aria-hidden')).toBe('true');
    expect(sample.parentElement).toBe(host);
  });

  it('keeps a bounded sample whatever the messages hold', () => {
    let everyBlock = '';
    for (let block = 1; block < 0x1100; block += 1) everyBlock += String.fromCodePoint(block << 8);
    expect([...warmedAfter([bot(everyBlock)])]).toHaveLength(1024);
  });
});
