// Start-up benchmark: the product against a bare WebKitGTK window, each run
// on a private Xvfb display, a private D-Bus session bus and an empty home.
//
// Time: from just before exec to the arrival of the page's first request
// (see manifest_signal_server.mjs). Memory: PSS summed over the program and
// every process it started, read after the page has settled.
//
//   node bench/startup/startup_bench.mjs [--runs N] [--settle-ms M]
//
// Both programs must already be built (bench/run-startup.sh does that), and
// port 8787 must be free: run it under the lock the end-to-end tests take.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { createHome, installBundle, isolatedEnvironment } from '../../tests/e2e/lib/app.mjs';
import { startDisplay, startSessionBus } from '../../tests/e2e/lib/display.mjs';
import { sleep, start, stop, stopAll } from '../../tests/e2e/lib/processes.mjs';
import { killLeftovers, processTree, treePssKilobytes } from './process_memory.mjs';
import { startSignalServer } from './manifest_signal_server.mjs';

const repository = fileURLToPath(new URL('../../', import.meta.url));
const buildDir = process.env.NOMARI_BUILD_DIR ?? join(repository, 'build/sandbox');
const productBinary = process.env.NOMARI_BINARY ?? join(buildDir, 'nomari');
const bareBinary = process.env.NOMARI_BARE_WEBVIEW ?? join(buildDir, 'bench/startup/bare_webview');
const signalPort = 8787;
const startupGoal = 1.15;
const memoryGoalMegabytes = 20;

const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '5' },
    'settle-ms': { type: 'string', default: '2000' },
    // Prints each process's PSS, to see where a difference comes from.
    detail: { type: 'boolean', default: false },
  },
});
const runs = Math.max(1, Number(options.runs));
const settleMs = Number(options['settle-ms']);

function environmentFor(home, display, bus) {
  return {
    PATH: process.env.PATH,
    ...isolatedEnvironment(home, display, bus),
    // The end-to-end tests' rendering choices, unless the caller picks others.
    WEBKIT_DISABLE_DMABUF_RENDERER: process.env.WEBKIT_DISABLE_DMABUF_RENDERER ?? '1',
    GSK_RENDERER: process.env.GSK_RENDERER ?? 'cairo',
  };
}

// One cold-ish start of one program: its own display, bus and home, so
// nothing is shared with the previous run but the page cache.
async function measureOnce(executable, server) {
  const home = createHome('nomari-startup-bench-');
  let display = null;
  let bus = null;
  let program = null;
  let tree = [];
  try {
    display = await startDisplay();
    bus = await startSessionBus({ keyring: false });
    const signal = server.nextSignal(60000);
    const launched = performance.now();
    program = start(executable, [], { env: environmentFor(home, display.name, bus.address) });
    let output = '';
    program.stdout.on('data', (chunk) => { output += chunk; });
    program.stderr.on('data', (chunk) => { output += chunk; });
    const ended = new Promise((resolve) => program.once('exit', (code) => resolve(code)));
    const arrived = await Promise.race([
      signal,
      ended.then((code) => { throw new Error(`${executable} ended (${code}) before its page ran:\n${output}`); }),
    ]);
    await sleep(settleMs);
    tree = processTree(program.pid);
    const memory = treePssKilobytes(program.pid);
    return { startupMs: arrived - launched, pssKilobytes: memory.kilobytes, processes: memory.processes, parts: memory.parts };
  } finally {
    if (program) await stop(program);
    killLeftovers(tree);
    if (bus) await bus.stop();
    if (display) await display.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const megabytes = (kilobytes) => kilobytes / 1024;

async function main() {
  for (const binary of [productBinary, bareBinary]) {
    if (!existsSync(binary)) throw new Error(`${binary} is not built (run bench/run-startup.sh)`);
  }
  const installFolder = mkdtempSync(join(tmpdir(), 'nomari-startup-bundle-'));
  const server = await startSignalServer(signalPort);
  const results = { product: [], bare: [] };
  try {
    // The product checks for updates only when it runs from an installed
    // bundle: an app folder holding the executable and the marker our packer writes.
    const contenders = { product: installBundle(installFolder, productBinary), bare: bareBinary };
    // One untimed start of each brings both executables and WebKit's
    // libraries into the page cache, as on a desktop that has run them before.
    for (const executable of Object.values(contenders)) await measureOnce(executable, server);

    for (let run = 0; run < runs; run += 1) {
      // Alternating the order spreads the shared machine's drift over both.
      const order = run % 2 === 0 ? ['bare', 'product'] : ['product', 'bare'];
      for (const name of order) {
        const result = await measureOnce(contenders[name], server);
        results[name].push(result);
        console.log(`run ${run + 1} ${name.padEnd(7)} start-up ${result.startupMs.toFixed(0).padStart(5)} ms, `
          + `PSS ${megabytes(result.pssKilobytes).toFixed(1).padStart(6)} MB over ${result.processes} processes`);
        if (options.detail) {
          for (const part of result.parts) console.log(`    ${part.name.padEnd(18)} ${megabytes(part.kilobytes).toFixed(1).padStart(6)} MB`);
        }
      }
    }
  } finally {
    await server.close();
    await stopAll();
    rmSync(installFolder, { recursive: true, force: true });
  }

  const productStartup = median(results.product.map((r) => r.startupMs));
  const bareStartup = median(results.bare.map((r) => r.startupMs));
  const productMemory = megabytes(median(results.product.map((r) => r.pssKilobytes)));
  const bareMemory = megabytes(median(results.bare.map((r) => r.pssKilobytes)));
  const delta = productMemory - bareMemory;
  console.log(`medians of ${runs} runs each:`);
  console.log(`  product: start-up ${productStartup.toFixed(0)} ms, memory ${productMemory.toFixed(1)} MB PSS`);
  console.log(`  bare web view: start-up ${bareStartup.toFixed(0)} ms, memory ${bareMemory.toFixed(1)} MB PSS`);
  console.log(`startup ratio: ${(productStartup / bareStartup).toFixed(2)} (goal <= ${startupGoal})`);
  console.log(`memory delta: ${delta >= 0 ? '+' : ''}${delta.toFixed(0)} MB (goal <= ${memoryGoalMegabytes} MB)`);
}

main().catch(async (error) => {
  console.error(error.message ?? error);
  await stopAll();
  process.exit(1);
});
