// A conversation of 5,000 messages in the real program: it opens on its
// last message, and the keyboard takes the list to its first, at the top
// of the message area. Which message is on screen is read from the pixels
// of the find bar's highlight on words only that message holds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './lib/processes.mjs';
import { mark, waitFor, workerControl } from './lib/sandbox.mjs';
import { currentMatchTop, findHighlightPixels } from './lib/pixels.mjs';
import { User } from './lib/user.mjs';
import { useStage } from './lib/stage.mjs';
import { FIRST_WORDS, LAST_WORDS } from '../../tools/sandbox-service/lib/long-history.js';

const stage = useStage();
const MESSAGES = 5000;
// The top right corner of the chat's main column: the find button.
const FIND_BUTTON = { x: 1014, y: 53 };
// The message area starts under the menu bar; its first message, scrolled
// to the top, starts 48 px lower. A match the find bar had to bring into
// view is put in the middle of the area instead.
const AREA_TOP = 27;
const NEAR_THE_TOP = AREA_TOP + 160;

let app;
let user;

const painted = (count) => count > 300;
const unpainted = (count) => count < 150;

async function waitForHighlights(check, what) {
  return until(async () => {
    const file = await app.glance();
    const pixels = await findHighlightPixels(file);
    return check(pixels) ? { file, pixels } : null;
  }, { timeoutMs: 30000, intervalMs: 200, what });
}

// Finds `words` with the find bar opened by its button, and says where the
// current match is painted; the bar is closed again afterwards.
async function findOnScreen(words, name) {
  await app.click(FIND_BUTTON.x, FIND_BUTTON.y);
  await app.type(words);
  const { file } = await waitForHighlights((pixels) => painted(pixels.current), `"${words}" painted`);
  await app.screenshot(name);
  const top = await currentMatchTop(file);
  await app.key('Escape');
  await waitForHighlights((pixels) => unpainted(pixels.current), 'the highlight gone');
  return top;
}

test(`a conversation of ${MESSAGES} messages opens on its last message`, async () => {
  const added = await workerControl('conversation', { count: MESSAGES, title: 'Long history' });
  assert.equal(added.messages, MESSAGES);
  app = await stage.app().launch();
  user = new User(app);
  const since = await mark();
  await user.waitForSignInScreen('long-history-01-sign-in');
  await user.pressGoogleButton();
  await waitFor({ since, kind: 'ws-event', event: 'open' });
  await user.waitForChatView('long-history-02-chat');
  const opened = await mark();
  // The long conversation is the most recent: the first row.
  await user.openConversation(0);
  await waitFor({ since: opened, kind: 'ws', direction: 'out', type: 'convo_history' });
  await user.clickComposer();
  const top = await findOnScreen(LAST_WORDS, 'long-history-03-last-message');
  assert.notEqual(top, null);
});

test('the keyboard takes the list to its first message, at the top', async () => {
  // From the composer, Shift+Tab reaches the last message's Copy button;
  // Home in the list goes to the first message.
  await user.clickComposer();
  await app.key('shift+Tab', 'Home');
  const top = await findOnScreen(FIRST_WORDS, 'long-history-04-first-message');
  assert.ok(top !== null && top < NEAR_THE_TOP, `the first message's words at y ${top}, not at the top of the list`);
});
