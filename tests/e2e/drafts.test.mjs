// One draft per conversation with the real program: text typed in one
// conversation stays with it when another is opened, is still there after
// Quit and a new start, and after the restart that follows an update the
// same conversation is open again with its draft. What the composer holds
// is read the only way the outside can: the user presses Enter and the
// worker receives it, in the conversation it belongs to.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { mark, setScenario, waitFor } from './lib/sandbox.mjs';
import { User } from './lib/user.mjs';
import { useStage } from './lib/stage.mjs';
import { endRestarted, makeWrappedRelease, packRelease, restartedPid } from './lib/update-release.mjs';

let replacementPid = null;
const work = mkdtempSync(join(tmpdir(), 'nomari-e2e-drafts-'));

after(() => {
  // The restarted program is not a child of this process: end it by the
  // PID its wrapper noted.
  endRestarted(replacementPid);
  rmSync(work, { recursive: true, force: true });
});
// After the hook above: the restarted program ends before its home goes.
const stage = useStage();

const DRAFT = 'Draft for the review, not sent yet';

let app;
let user;
const seen = {};

async function launch(home) {
  app = await stage.app({ home }).launch();
  user = new User(app);
}

const chatSent = (since, text) => waitFor({ since, kind: 'ws', direction: 'in', type: 'chat', 'frame.text': text });
const replyDone = (since, conversationId) =>
  waitFor({ since, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.conversationId': conversationId, 'frame.done': 'true' });

// Opens a sidebar row and waits for its history; the focus stays on the row.
async function openConversation(row, conversationId) {
  const since = await mark();
  await user.openConversation(row);
  await waitFor({ since, kind: 'ws', direction: 'out', type: 'convo_history', 'frame.conversationId': conversationId });
}

// Sends a first message in the new chat on screen; returns the conversation the worker made of it.
async function startConversation(text) {
  const since = await mark();
  await user.send(text);
  const created = await waitFor({ since, kind: 'ws', direction: 'out', type: 'convo_created' });
  await replyDone(since, created.frame.id);
  await waitFor({ since: created.seq, kind: 'ws', direction: 'out', type: 'convo_list' });
  return created.frame.id;
}

test('a draft stays with its conversation when another is opened, and the other sends only its own text', async () => {
  await launch();
  await user.waitForSignInScreen('drafts-01-first-start');
  await user.pressGoogleButton();
  await user.waitForChatView('drafts-02-signed-in');

  seen.first = await startConversation('Plan the launch review');
  await user.startNewChat();
  seen.second = await startConversation('Summarise the week');
  // The list arrives a little before the sidebar shows it.
  await app.steadyScreenshot('drafts-03-two-conversations');

  // Most recent first: the second conversation, then the first.
  await openConversation(1, seen.first);
  await user.clickComposer();
  await app.type(DRAFT);
  // WebKit queues keys apart from clicks, so a click right after typing can
  // overtake the last keys: the screen settles once every key has been taken.
  await app.steadyScreenshot('drafts-04-draft-typed');
  await openConversation(0, seen.second);
  await app.steadyScreenshot('drafts-05-draft-marked');

  const since = await mark();
  await user.clickComposer();
  await user.send('Only this');
  const sent = await chatSent(since, 'Only this');
  assert.equal(sent.frame.conversationId, seen.second);
  await replyDone(since, seen.second);
  assert.equal(await app.quit(), 0);
});

test('after Quit and a start that takes an update, the restart opens the same conversation with its draft', async () => {
  const startsLog = join(work, 'starts.log');
  const updates = join(work, 'updates');
  await packRelease(makeWrappedRelease(join(work, 'release'), startsLog), '0.2.0', updates);
  // The download waits until the user has opened the conversation.
  await setScenario({ updatesDir: updates, add: 'update_held' });

  let since = await mark();
  await launch(app.home);
  await user.waitForChatView('drafts-06-restored');
  await waitFor({ since, kind: 'ws', direction: 'out', type: 'convo_list' });
  await waitFor({ since, kind: 'http', path: '/desktop/nomari-0.2.0.tar.gz' });
  await app.steadyScreenshot('drafts-06-restored');
  // The draft typed before Quit is in this conversation's composer now;
  // the restart must come back to it.
  await openConversation(1, seen.first);

  since = await mark();
  // The restarted program is 0.1.x inside: it must not be offered 0.2.0 again.
  await setScenario({ remove: 'update_held', add: 'no_update' });
  assert.equal(await app.waitForExit(60000), 0, 'the old program ends normally to restart');
  replacementPid = await restartedPid(startsLog);
  await app.adoptNewWindow();

  const reopened = await waitFor({ since, kind: 'ws', direction: 'in', type: 'convo_history' });
  assert.equal(reopened.frame.conversationId, seen.first, 'the conversation open before the restart');
  await waitFor({ since: reopened.seq, kind: 'ws', direction: 'out', type: 'convo_history' });
  await app.steadyScreenshot('drafts-07-after-update-restart');

  // The composer has the focus and holds the draft: Enter sends it there.
  await app.key('Return');
  const sent = await waitFor({ since, kind: 'ws', direction: 'in', type: 'chat' });
  assert.equal(sent.frame.text, DRAFT);
  assert.equal(sent.frame.conversationId, seen.first);
  await replyDone(sent.seq, seen.first);
});
