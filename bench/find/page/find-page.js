// Runs inside the browser: shows the benchmark's conversation in the real
// chat view, opens its find bar and types each query into it letter by
// letter, as the field's input events arrive. Each keystroke is timed from
// the input event to the return of its handler, by which time the matches
// are found, the count shown and the highlights set (the paint comes later,
// and is not timed). Between two keystrokes the page goes back to the event
// loop and lets a frame be drawn, as between a user's keystrokes.
//
// The baseline, measured in the same run for every keystroke: one plain
// indexOf pass, counting the query's occurrences, over the same text (every
// message's text as shown, in lower case, read once beforehand). WebKit
// rounds performance.now() to whole milliseconds, so the baseline pass is
// repeated and its mean taken.
//
// The page reads nothing from outside and reports to whoever runs it: to
// nomari_page_runner's message handler in WebKitGTK, and in window.findReport
// for Chromium.
import { wirePage } from '../../../ui/src/main.js';
import { createMessageTextReader } from '../../../ui/src/views/chat/shown-text.js';
import { conversation, QUERIES } from '../conversation.js';

const BASELINE_REPEATS = 10;
const IDLE_BEFORE_OPEN_MS = 3000;
const PROBE = new URLSearchParams(location.search).has('probe');

// A frame drawn, or a tenth of a second where the engine draws none (a
// window it thinks hidden).
const nextFrame = () => new Promise((resolve) => {
  requestAnimationFrame(() => setTimeout(resolve, 0));
  setTimeout(resolve, 100);
});

function indexOfPass(texts, query) {
  let found = 0;
  for (const text of texts) {
    for (let at = text.indexOf(query); at !== -1; at = text.indexOf(query, at + query.length)) found += 1;
  }
  return found;
}

function timeBaseline(texts, query) {
  const start = performance.now();
  let found = 0;
  for (let repeat = 0; repeat < BASELINE_REPEATS; repeat += 1) found = indexOfPass(texts, query);
  return { ms: (performance.now() - start) / BASELINE_REPEATS, found };
}

async function typeQuery(input, query, texts) {
  const keystrokes = [];
  // The field emptied first: find starts again from nothing.
  input.value = '';
  input.dispatchEvent(new Event('input', { bubbles: true }));
  await nextFrame();
  const letters = [...query];
  for (let typed = 1; typed <= letters.length; typed += 1) {
    const value = letters.slice(0, typed).join('');
    input.value = value;
    const layoutAt = performance.now();
    if (PROBE) void document.getElementById('msgs').lastElementChild.offsetTop;
    const layoutMs = performance.now() - layoutAt;
    const start = performance.now();
    input.dispatchEvent(new Event('input', { bubbles: true }));
    const ms = performance.now() - start;
    const count = document.getElementById('findcount').textContent;
    const baseline = timeBaseline(texts, value.toLowerCase());
    keystrokes.push({ value, ms, layoutMs, count, baselineMs: baseline.ms, baselineFound: baseline.found });
    await nextFrame();
  }
  return keystrokes;
}

async function run() {
  const page = wirePage(document.getElementById('app'));
  const messages = conversation();
  const shownAt = performance.now();
  page.store.update({ screen: { name: 'chat' }, messages });
  await nextFrame();
  const showMs = performance.now() - shownAt;
  const last = document.querySelector('#msgs .msg-item:last-child');
  if (last?.getAttribute('aria-posinset') !== String(messages.length)) throw new Error('the last message is not shown');
  // The message list keeps only a window of the messages in the document;
  // the baseline searches the shown text of all of them.
  const textOf = createMessageTextReader();
  const texts = messages.map((message) => textOf(message).toLowerCase());
  // The reader looks at the conversation a while before opening the bar:
  // find reads the texts in the page's idle time meanwhile, and opening the
  // bar reads those still unread. `?open=at-once` opens it straight away.
  if (new URLSearchParams(location.search).get('open') !== 'at-once') {
    await new Promise((resolve) => setTimeout(resolve, IDLE_BEFORE_OPEN_MS));
  }
  const openedAt = performance.now();
  if (!page.openFind()) throw new Error('the find bar did not open');
  const openMs = performance.now() - openedAt;
  const input = document.getElementById('findinput');
  const queries = [];
  // `?queries=a,b` types others (none, with `?queries=`), for a profiler.
  const asked = new URLSearchParams(location.search).get('queries');
  const typed = asked === null ? QUERIES : asked.split(',').filter(Boolean);
  for (const query of typed) queries.push({ query, keystrokes: await typeQuery(input, query, texts) });
  return {
    messages: messages.length,
    characters: texts.reduce((total, text) => total + text.length, 0),
    showMs,
    openMs,
    queries,
  };
}

const runner = window.webkit?.messageHandlers?.runner;
const report = (value) => {
  if (runner) runner.postMessage(JSON.stringify(value));
  else window.findReport = value;
};
run().then(report, (error) => report({ error: String(error?.stack ?? error) }));
