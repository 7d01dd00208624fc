// Find reads the text of messages out of the document from their rendering
// parsed aside; the match offsets it keeps are then used on the bubble once
// the message is brought in, so both readings must give the same text.
import { describe, expect, it } from 'vitest';
import { bubbleFor } from '../../../../src/views/chat/message-bubble.js';
import { createMessageTextReader, shownTextOf } from '../../../../src/views/chat/shown-text.js';

const t = (key) => key;
const longCode = Array.from({ length: 40 }, (_, line) => `line ${line}`).join('\n');

describe('the text of a message read without its bubble', () => {
  it.each([
    ['a user message with markup characters', { role: 'user', text: '<b>one</b>\n\ntwo **three**' }],
    ['prose, bold and a link', { role: 'bot', text: 'The **ca**fé is [here](https://example.com).\n\nNext paragraph.' }],
    ['a code block with its Copy button', { role: 'bot', text: 'Run:\n\n```sh\nls -la\ncd x\n```\n\nDone.' }],
    ['a list and a table', { role: 'bot', text: '- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |' }],
    ['headings and a quote', { role: 'bot', text: '# Title\n\n> quoted\n\n## Sub' }],
    ['a streamed reply with a long code block in runs', { role: 'bot', streamId: 's', done: true, text: `intro\n\n\`\`\`\n${longCode}\n\`\`\`\n\nafter` }],
    ['a streamed reply whose fence is still open', { role: 'bot', streamId: 's', done: false, text: `intro\n\n\`\`\`\n${longCode}\n` }],
  ])('matches the bubble: %s', (_name, message) => {
    const bubble = bubbleFor(message, t);
    expect(createMessageTextReader()(message)).toBe(shownTextOf(bubble.element, false).text);
  });

  it('matches a reply being streamed piece by piece, its open code block held in runs', () => {
    const head = 'intro\n\n```\n';
    const bubble = bubbleFor({ role: 'bot', streamId: 's', text: head }, t);
    for (const line of longCode.split('\n')) bubble.stream.push(`${line}\n`);
    expect(bubble.element.querySelectorAll('pre > span').length).toBeGreaterThan(1);
    const whole = { role: 'bot', streamId: 's', done: false, text: `${head}${longCode}\n` };
    expect(createMessageTextReader()(whole)).toBe(shownTextOf(bubble.element, false).text);
  });
});
