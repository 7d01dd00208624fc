// The conversation the find benchmark searches: 2,000 messages, one in four
// a short question of the user's and the rest Markdown replies of 1 to 2 KB
// (prose, lists, code fences, tables), every tenth reply with a line of
// accented and Korean text. Built from fixed seeds, so every run and both
// engines search the same text.
import { sampleReply } from '../streaming/sample-reply.js';

export const MESSAGE_COUNT = 2000;

const QUESTIONS = [
  'Can you merge the regional reports?',
  'Which rows are missing from the cache?',
  'Summarise the totals per region, please.',
  'Why did the worker fall back to cached values?',
];

const ACCENTED_LINE = 'Note: the café résumé lists a naïve façade; the resume itself is fine. 한국어 검색 결과도 함께 보냅니다.';

export function conversation() {
  return conversationOf(MESSAGE_COUNT);
}

/** The same conversation, `count` messages long. */
export function conversationOf(count) {
  const messages = [];
  for (let index = 0; index < count; index += 1) {
    if (index % 4 === 0) {
      messages.push({ role: 'user', text: QUESTIONS[(index / 4) % QUESTIONS.length] });
      continue;
    }
    // 1,024 to 2,047 characters, spread by a simple hash of the index.
    const size = 1024 + ((index * 7919) % 1024);
    const reply = sampleReply(size, 1000 + index);
    messages.push({ role: 'bot', text: index % 10 === 1 ? `${ACCENTED_LINE}\n\n${reply}` : reply });
  }
  return messages;
}

// What is typed, letter by letter: a word with many matches, code whose
// matches thin out, a word with accents, Korean, and a word found nowhere.
export const QUERIES = ['worker', 'totals[row.region]', 'résumé', '검색 결과', 'zanzibar'];
