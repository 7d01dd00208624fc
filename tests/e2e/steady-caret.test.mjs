// The composer's caret, with the desktop's caret blinking off, costs
// nothing while the window waits. WebKitGTK redraws a focused field at every
// frame for as long as it keeps the focus when blinking is off: its web
// process's main thread then wakes about 60 times a second and never
// settles. The program shows the same steady caret through a blink period
// of days instead, which the engine draws once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { processTree } from '../../bench/startup/process_memory.mjs';
import { turnCaretBlinkingOff } from './lib/app.mjs';
import { until } from './lib/processes.mjs';
import { User } from './lib/user.mjs';
import { useStage } from './lib/stage.mjs';

const stage = useStage({ keyring: false });

// How long the main thread must stay all but asleep, and how often it may
// wake meanwhile (garbage collection and the like); a field redrawn at
// frame rate wakes it some 120 times in that span.
const QUIET_SPAN_MS = 2000;
const WAKE_UPS_ALLOWED = 10;

// WebKit's web process runs inside the bubblewrap sandbox, a few levels
// below the program.
function webProcessOf(rootPid) {
  const web = processTree(rootPid).find(({ pid }) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  return web?.pid ?? null;
}

// Times the thread went to sleep and was woken.
async function voluntarySwitches(pid) {
  const status = await readFile(join('/proc', String(pid), 'task', String(pid), 'status'), 'utf8');
  return Number(status.match(/^voluntary_ctxt_switches:\s+(\d+)$/m)[1]);
}

test('signed in, the composer focused: the web process goes quiet', async () => {
  const app = stage.app();
  // Written here too, though every test home has it: with blinking on the
  // caret's own blinks would wake the web process.
  turnCaretBlinkingOff(app.home);
  await app.launch();
  const user = new User(app);
  await user.waitForSignInScreen('caret-01-sign-in');
  await user.pressGoogleButton();
  await user.waitForChatView('caret-02-chat');
  await app.focus();
  const web = await until(() => webProcessOf(app.process.pid), { what: 'the web process' });

  // Readings kept until one lies a whole span back; the wait ends at the
  // first span with no more than the allowed wake-ups.
  const readings = [];
  let fewest = Infinity;
  try {
    await until(async () => {
      const now = { at: Date.now(), switches: await voluntarySwitches(web) };
      readings.push(now);
      while (readings.length > 1 && now.at - readings[1].at >= QUIET_SPAN_MS) readings.shift();
      if (now.at - readings[0].at < QUIET_SPAN_MS) return false;
      const woken = now.switches - readings[0].switches;
      fewest = Math.min(fewest, woken);
      return woken <= WAKE_UPS_ALLOWED;
    }, { timeoutMs: 30000, intervalMs: 250, what: 'a quiet web process' });
  } catch (error) {
    assert.fail(`${error.message}: at best ${fewest} wake-ups in ${QUIET_SPAN_MS} ms`);
  }
  await app.steadyScreenshot('caret-03-quiet');
});
