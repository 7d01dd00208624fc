#!/usr/bin/env node
// The sandbox service: everything outside the desktop client, on one local
// port. Prints {"ready":true,"port":N} on stdout once it listens.

import { parseArgs } from 'node:util';
import path from 'node:path';
import { createSandbox } from './lib/app.js';
import { namesFrom } from './lib/scenarios.js';

const USAGE = `usage: node tools/sandbox-service/server.js [--port 8787] [--updates-dir DIR]
       [--scenario NAME[,NAME…]] [--step-delay-ms N] [--chunk-delay-ms N] [--slow-ms N]`;

function readOptions() {
  const { values } = parseArgs({
    options: {
      port: { type: 'string', default: '8787' },
      'updates-dir': { type: 'string' },
      scenario: { type: 'string', multiple: true, default: [] },
      'step-delay-ms': { type: 'string' },
      'chunk-delay-ms': { type: 'string' },
      'slow-ms': { type: 'string' },
      help: { type: 'boolean', default: false },
    },
  });
  if (values.help) {
    process.stdout.write(`${USAGE}\n`);
    process.exit(0);
  }
  const timing = {};
  for (const [flag, name] of [['step-delay-ms', 'stepDelayMs'], ['chunk-delay-ms', 'chunkDelayMs'], ['slow-ms', 'slowMs']]) {
    if (values[flag] !== undefined) timing[name] = nonNegativeInteger(flag, values[flag]);
  }
  return {
    port: nonNegativeInteger('port', values.port),
    updatesDir: values['updates-dir'] ? path.resolve(values['updates-dir']) : null,
    scenarios: values.scenario.flatMap(namesFrom),
    timing,
  };
}

function nonNegativeInteger(flag, text) {
  if (!/^\d+$/.test(text)) throw new Error(`--${flag} must be a non-negative integer, not "${text}"`);
  return Number(text);
}

async function main() {
  let options;
  try {
    options = readOptions();
  } catch (error) {
    process.stderr.write(`${error.message}\n${USAGE}\n`);
    process.exit(2);
  }
  let sandbox;
  try {
    sandbox = createSandbox(options);
  } catch (error) {
    process.stderr.write(`${error.message}\n`);
    process.exit(2);
  }
  const port = await sandbox.listen(options.port);
  process.stdout.write(`${JSON.stringify({ ready: true, port })}\n`);
  const stop = () => sandbox.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main().catch((error) => {
  process.stderr.write(`sandbox service failed: ${error.message}\n`);
  process.exit(1);
});
