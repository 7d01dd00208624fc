// Soak benchmark: 1,000 streamed replies into one conversation of the real
// program, the web process's memory sampled as they go. A long session must
// stay bounded: the goal is that the growth after all of them is at most
// 1.5 times the growth after the first 50, and flat from there.
//
//   node bench/soak/soak-bench.mjs [--replies N] [--every K] [--reply-bytes B] [--piece-bytes P]
//                                  [--settle-ms M] [--off-screen] [--log-gc]
//                                  [--env NAME=VALUE]... [--keep-smaps DIR] [--at-end COMMAND]
//
// With --off-screen the replies go to a conversation that is not on screen,
// which the page drops on arrival: what remains is the engine's own cost of
// the frames, a floor to read the page's growth against.
//
// The replies are pushed through the sandbox service's push control as
// chat_chunk frames of the conversation on screen, each reply in pieces of
// about 512 bytes. Before each sample the bench waits for the web process
// to go quiet (its CPU ticks standing still), so the page has taken in
// everything pushed. Memory is the WebKitWebProcess child's private memory
// (what is counted for growth: PSS moves whenever another process on the
// machine maps the same libraries), PSS and RSS, taken at the lowest
// private reading over the settle time after that (--settle-ms): the
// engine collects garbage when it sees fit, and what a sample should show
// is what the page keeps, not what it has yet to give back.
// The program must be built; port 8787 must be free (run it under the
// end-to-end lock, as bench/run-soak.sh does).
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs, promisify } from 'node:util';
import { App, removeHomes } from '../../tests/e2e/lib/app.mjs';
import { startDisplay, startSessionBus } from '../../tests/e2e/lib/display.mjs';
import { sleep, stop, stopAll } from '../../tests/e2e/lib/processes.mjs';
import { mark, push, startSandbox, waitFor } from '../../tests/e2e/lib/sandbox.mjs';
import { User } from '../../tests/e2e/lib/user.mjs';
import { killLeftovers, processTree } from '../startup/process_memory.mjs';
import { readActivity } from '../idle/process_activity.mjs';
import { PIECE_BYTES, pieces, replyText } from './soak-replies.mjs';

const { values: options } = parseArgs({
  options: {
    replies: { type: 'string', default: '1000' },
    every: { type: 'string', default: '100' },
    'reply-bytes': { type: 'string', default: '4096' },
    'piece-bytes': { type: 'string', default: String(PIECE_BYTES) },
    'off-screen': { type: 'boolean', default: false },
    'settle-ms': { type: 'string', default: '10000' },
    'log-gc': { type: 'boolean', default: false },
    env: { type: 'string', multiple: true, default: [] },
    'keep-smaps': { type: 'string' },
    'at-end': { type: 'string' },
  },
});
const replies = Number(options.replies);
const every = Number(options.every);
const replyBytes = Number(options['reply-bytes']);
const pieceBytes = Number(options['piece-bytes']);
const settleMs = Number(options['settle-ms']);
const screenshots = mkdtempSync(join(tmpdir(), 'nomari-soak-bench-'));

function memoryOf(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
    return { own: field('Private_Clean') + field('Private_Dirty'), anon: field('Anonymous'), pss: field('Pss'), rss: field('Rss') };
  } catch {
    return { own: 0, anon: 0, pss: 0, rss: 0 };
  }
}

// The lowest reading, by private memory, over the settle time.
async function settledMemoryOf(pid) {
  let lowest = memoryOf(pid);
  for (let waited = 0; waited < settleMs; waited += 500) {
    await sleep(500);
    const now = memoryOf(pid);
    if (now.own < lowest.own) lowest = now;
  }
  return lowest;
}

function webProcess(rootPid) {
  return readActivity(rootPid).find((entry) => entry.name.startsWith('WebKitWebProces'));
}

// The page has taken in what was pushed once the web process has used no
// more than a tick over a second, three seconds running.
async function quiet(rootPid) {
  let still = 0;
  let before = webProcess(rootPid).ticks;
  while (still < 3) {
    await sleep(1000);
    const now = webProcess(rootPid).ticks;
    still = now - before <= 1 ? still + 1 : 0;
    before = now;
  }
}

const display = await startDisplay();
const bus = await startSessionBus({ keyring: false });
const sandbox = await startSandbox();
const app = new App({ display: display.name, bus: bus.address, screenshots });
// JavaScriptCore reports each collection on the web process's standard
// error, with the heap's size before and after: the page's live objects as
// the engine counts them, beside the process's memory.
if (options['log-gc']) app.env.JSC_logGC = '1';
// --env NAME=VALUE reaches the web process too, which inherits the
// program's environment: Malloc=1, for one, puts the engine's allocations
// on the system's malloc, where the usual tools can see them.
for (const setting of options.env) {
  const equals = setting.indexOf('=');
  app.env[setting.slice(0, equals)] = setting.slice(equals + 1);
}
// --keep-smaps DIR keeps the web process's smaps at each sample, to tell
// which of its mappings grew.
function keepSmaps(pid, index) {
  if (options['keep-smaps'] === undefined) return;
  mkdirSync(options['keep-smaps'], { recursive: true });
  writeFileSync(join(options['keep-smaps'], `smaps-${index}`), readFileSync(`/proc/${pid}/smaps`));
}
function lastCollection() {
  const reports = app.output.match(/\[GC<[^\n]*=>[^\n]*/g) ?? [];
  return reports.at(-1) ?? 'no collection reported';
}
let tree = [];
try {
  await app.launch();
  const user = new User(app);
  const since = await mark();
  await user.waitForSignInScreen('soak-sign-in');
  await user.pressGoogleButton();
  await user.waitForChatView('soak-chat');
  await user.send('Start the soak');
  const first = await waitFor({ since, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.done': 'true' });
  const conversationId = options['off-screen'] ? 'cv-soak-off-screen' : first.frame.conversationId;
  tree = processTree(app.process.pid);

  await quiet(app.process.pid);
  const web = webProcess(app.process.pid);
  const start = await settledMemoryOf(web.pid);
  const megabytes = (kilobytes) => `${(kilobytes / 1024).toFixed(1)} MB`;
  // Anonymous memory is what the process allocated (heaps, the engine's
  // caches); the rest of the private reading is pages of mapped files that
  // no other process shares at the moment, which moves with what else runs.
  const describe = (memory) =>
    `private ${megabytes(memory.own)}  anon ${megabytes(memory.anon)}  pss ${megabytes(memory.pss)}  rss ${megabytes(memory.rss)}`;
  console.log(`replies     0  ${describe(start)}`);
  console.log(`web process ${web.pid}`);
  keepSmaps(web.pid, 0);
  if (options['log-gc']) console.log(`  last collection: ${lastCollection()}`);

  const samples = [];
  for (let index = 1; index <= replies; index += 1) {
    const streamId = `soak-${index}`;
    for (const delta of pieces(replyText(index, replyBytes), pieceBytes)) {
      await push({ type: 'chat_chunk', conversationId, streamId, delta, done: false });
    }
    await push({ type: 'chat_chunk', conversationId, streamId, done: true });
    if (index === 50 || index % every === 0) {
      await quiet(app.process.pid);
      const memory = await settledMemoryOf(web.pid);
      samples.push({ index, ...memory });
      keepSmaps(web.pid, index);
      console.log(`replies ${String(index).padStart(5)}  ${describe(memory)}  growth ${megabytes(memory.own - start.own)}  anon ${megabytes(memory.anon - start.anon)}`);
      if (options['log-gc']) console.log(`  last collection: ${lastCollection()}`);
    }
  }
  const growth = (sample) => sample.own - start.own;
  const atFifty = samples.find((sample) => sample.index === 50);
  const last = samples.at(-1);
  if (atFifty && last !== atFifty && growth(atFifty) > 0) {
    console.log(`soak growth ratio (${last.index} replies ÷ 50) ${(growth(last) / growth(atFifty)).toFixed(2)}  goal ≤ 1.5`);
    const anonGrowth = (sample) => sample.anon - start.anon;
    if (anonGrowth(atFifty) > 0) console.log(`anonymous memory ratio ${(anonGrowth(last) / anonGrowth(atFifty)).toFixed(2)}`);
  }
  // --at-end COMMAND runs COMMAND with the web process's PID after the last
  // sample, while the program still runs: bench/soak/release-pieces.sh,
  // for one, to see what the engine could give back at that point. It runs
  // without blocking: the bench reads the program's output, and a web
  // process writing to a full pipe would stop in the middle of it.
  if (options['at-end'] !== undefined) {
    console.log(`anonymous memory at the start ${megabytes(start.anon)}`);
    const { stdout } = await promisify(execFile)(options['at-end'], [String(web.pid)], { encoding: 'utf8' });
    process.stdout.write(stdout);
  }
} finally {
  if (app.process) await stop(app.process);
  killLeftovers(tree);
  await sandbox.stop();
  await stopAll();
  removeHomes();
}
