// Runs inside the browser: opens conversations of 50 to 5,000 messages in
// the real chat view and times each from the messages handed to the view
// to the next frame drawn (the last message painted). The baseline, timed
// in the same run and alternating with it, is the full rendering the list
// did before it kept a window: every message's bubble made and put in the
// message area, then the area scrolled to its end. Then the view scrolls
// from the end of the 5,000 messages to the first, a screen a frame, and
// each frame is timed (`?scroll=n` scrolls n messages instead). Its
// baseline is the same scroll over the whole rendering of the last
// `?whole-scroll=n` of them (500 by default), every bubble laid out before
// the first frame: what drawing a new screen a frame costs the engine when
// the page does nothing else.
//
// The page reads nothing from outside and reports to whoever runs it: to
// nomari_page_runner's message handler in WebKitGTK, and in window.openReport
// for Chromium.
import { wirePage } from '../../../ui/src/main.js';
import { translator } from '../../../ui/src/text/i18n.js';
import { bubbleFor, markInterrupted } from '../../../ui/src/views/chat/message-bubble.js';
import { conversationOf } from '../../find/conversation.js';

const params = new URLSearchParams(location.search);
const SIZES = (params.get('sizes') ?? '50,500,2000,5000').split(',').map(Number);
const ROUNDS = Number(params.get('rounds') ?? 3);
const SCROLLED = Number(params.get('scroll') ?? Math.max(...SIZES));
const WHOLE_SCROLLED = Math.min(SCROLLED, Number(params.get('whole-scroll') ?? 500));

// A frame drawn, or a tenth of a second where the engine draws none (a
// window it thinks hidden).
const nextFrame = () => new Promise((resolve) => {
  requestAnimationFrame(() => setTimeout(resolve, 0));
  setTimeout(resolve, 100);
});

async function openWindowed(page, messages) {
  const start = performance.now();
  page.store.update({ messages });
  await nextFrame();
  const ms = performance.now() - start;
  const last = document.querySelector('#msgs .msg-item:last-child');
  if (last?.getAttribute('aria-posinset') !== String(messages.length)) throw new Error('the last message is not shown');
  const inDocument = document.querySelectorAll('#msgs .msg-item').length;
  return { ms, inDocument, elements: document.getElementById('msgs').getElementsByTagName('*').length };
}

// What the list did before: every message's bubble put in the area at once.
function appendWhole(container, messages) {
  const t = translator('en');
  for (const message of messages) {
    const bubble = bubbleFor(message, t);
    markInterrupted(bubble, t);
    container.append(bubble.item);
  }
}

async function openWhole(container, messages) {
  const start = performance.now();
  appendWhole(container, messages);
  container.scrollTop = container.scrollHeight;
  await nextFrame();
  const ms = performance.now() - start;
  const elements = container.getElementsByTagName('*').length;
  container.replaceChildren();
  return { ms, inDocument: messages.length, elements };
}

async function closeConversation(page) {
  page.store.update({ messages: [] });
  await nextFrame();
}

// Scrolls the area up a screen a frame until `atTop()`, timing each frame:
// `frames`, in milliseconds, and `began`, when each began (seconds into
// the scroll).
async function scrollToTop(container, atTop) {
  const frames = [];
  const began = [];
  const scrollStart = performance.now();
  while (!atTop()) {
    const start = performance.now();
    container.scrollTop -= container.clientHeight;
    await nextFrame();
    frames.push(performance.now() - start);
    began.push((start - scrollStart) / 1000);
    if (frames.length > 100000) throw new Error('the first message never came');
  }
  return { frames, began };
}

async function run() {
  const page = wirePage(document.getElementById('app'));
  page.store.update({ screen: { name: 'chat' }, language: 'en', messages: [] });
  await nextFrame();
  const container = document.getElementById('msgs');
  const sizes = [];
  for (const size of SIZES) {
    const messages = conversationOf(size);
    const windowed = [];
    const whole = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      // Each conversation opened is new to the view, as one clicked is.
      windowed.push(await openWindowed(page, messages.map((message) => ({ ...message }))));
      await closeConversation(page);
      whole.push(await openWhole(container, messages));
      await nextFrame();
    }
    sizes.push({ size, windowed, whole });
  }
  const longest = conversationOf(SCROLLED);
  await openWindowed(page, longest);
  // The baseline of a frame: one drawn with nothing changed, and one with
  // the view scrolled a screen down and back within the messages it holds.
  const idle = [];
  const within = [];
  for (let index = 0; index < 30; index += 1) {
    let start = performance.now();
    await nextFrame();
    idle.push(performance.now() - start);
    start = performance.now();
    container.scrollTop -= index % 2 === 0 ? container.clientHeight / 4 : -container.clientHeight / 4;
    await nextFrame();
    within.push(performance.now() - start);
  }
  const firstShown = () => container.querySelector('.msg-item')?.getAttribute('aria-posinset') === '1';
  const windowed = await scrollToTop(container, () => container.scrollTop === 0 && firstShown());
  await closeConversation(page);
  appendWhole(container, longest.slice(-WHOLE_SCROLLED));
  container.scrollTop = container.scrollHeight;
  await nextFrame();
  const whole = await scrollToTop(container, () => container.scrollTop === 0);
  container.replaceChildren();
  return {
    sizes,
    scroll: { messages: longest.length, ...windowed, idle, within, whole: { messages: WHOLE_SCROLLED, ...whole } },
  };
}

const runner = window.webkit?.messageHandlers?.runner;
const report = (value) => {
  if (runner) runner.postMessage(JSON.stringify(value));
  else window.openReport = value;
};
run().then(report, (error) => report({ error: String(error?.stack ?? error) }));
