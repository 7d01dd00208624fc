// Reconnection of the real program, measured over repeated forced drops of
// its worker connection (not a test: it prints figures and fails on
// nothing but a broken run).
//
// Each round: the worker refuses handshakes, the connection is dropped
// (clean closes and TCP resets in turn), the page's first attempt is
// refused, the user types a message and presses Return while there is no
// connection, the worker accepts again, and once the page has resumed
// (register, convo_list, convo_history on one new connection) Return is
// pressed again. Measured: the time from the worker accepting to the
// resumed connection's history request (a usable chat), connections
// opened beyond one per round, and messages the worker did not get exactly
// once.
//
//   flock /tmp/nomari-e2e.lock node bench/reconnect/reconnect-bench.mjs [--rounds 20]
import { parseArgs } from 'node:util';
import { SANDBOX_ORIGIN, mark, record, sandboxState, setScenario, startSandbox, waitFor } from '../../tests/e2e/lib/sandbox.mjs';
import { startDisplay, startSessionBus } from '../../tests/e2e/lib/display.mjs';
import { startSystemBusWithLogind } from '../../tests/e2e/lib/system-bus.mjs';
import { App, removeHomes } from '../../tests/e2e/lib/app.mjs';
import { User } from '../../tests/e2e/lib/user.mjs';
import { stopAll } from '../../tests/e2e/lib/processes.mjs';

const { values } = parseArgs({ options: { rounds: { type: 'string', default: '20' } } });
const rounds = Number(values.rounds);

async function worker(path, body = {}) {
  const response = await fetch(`${SANDBOX_ORIGIN}/__sandbox/${path}`, { method: 'POST', body: JSON.stringify(body) });
  if (!response.ok) throw new Error(`sandbox ${path}: ${response.status} ${await response.text()}`);
  return response.json();
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function main() {
  const display = await startDisplay();
  const bus = await startSessionBus({ keyring: false });
  const systemBus = await startSystemBusWithLogind();
  await startSandbox();

  const app = new App({ display: display.name, bus: bus.address });
  app.env.DBUS_SYSTEM_BUS_ADDRESS = systemBus.address;
  await app.launch();
  const user = new User(app);
  await user.waitForSignInScreen('bench-reconnect-start');
  let since = await mark();
  await user.pressGoogleButton();
  await waitFor({ since, kind: 'ws-event', event: 'open' });
  await user.waitForChatView('bench-reconnect-signed-in');
  await user.send('Open a conversation');
  await waitFor({ since, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.done': 'true' });

  const usable = [];
  let duplicates = 0;
  const texts = [];
  for (let round = 1; round <= rounds; round += 1) {
    since = await mark();
    await worker('worker/refuse', { seconds: 600 });
    await worker(`disconnect${round % 2 ? '' : '?how=reset'}`);
    await waitFor({ since, kind: 'ws-event', event: 'refused' });

    const text = `Message ${round} typed while offline`;
    texts.push(text);
    await user.send(text);

    const accepting = await mark();
    const acceptedAt = Date.parse((await worker('worker/refuse', { seconds: 0 })).refusingUntil);
    const opened = await waitFor({ since: accepting, kind: 'ws-event', event: 'open' }, 60000);
    const history = await waitFor({ since: opened.seq, kind: 'ws', direction: 'in', type: 'convo_history', connection: opened.connection });
    usable.push(Date.parse(history.time) - acceptedAt);

    await user.app.key('Return');
    const sent = await waitFor({ since: accepting, kind: 'ws', direction: 'in', type: 'chat', 'frame.text': text });
    await waitFor({ since: sent.seq, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.done': 'true' });
    duplicates += (await record({ since, kind: 'ws-event', event: 'open' })).length - 1;
    duplicates += Math.max(0, (await sandboxState()).connections.length - 1);
    process.stderr.write(`round ${round}: usable after ${usable.at(-1)} ms\n`);
  }

  const chats = await record({ kind: 'ws', direction: 'in', type: 'chat' });
  const count = (text) => chats.filter((entry) => entry.frame.text === text).length;
  const lost = texts.filter((text) => count(text) === 0).length;
  const doubled = texts.filter((text) => count(text) > 1).length;

  console.log(`rounds: ${rounds} (clean closes and TCP resets in turn)`);
  console.log(`worker accepting again -> usable chat: median ${median(usable)} ms, worst ${Math.max(...usable)} ms`);
  console.log(`duplicate connections: ${duplicates}`);
  console.log(`messages lost: ${lost}, doubled: ${doubled}`);
  await setScenario({ scenario: 'fast' });
  await app.quit();
}

try {
  await main();
} finally {
  await stopAll();
  removeHomes();
}
