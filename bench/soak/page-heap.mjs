// What the page's script keeps per streamed reply, in Chromium: the soak's
// replies (about 4 KB each, in 512-byte chat_chunk pieces) streamed into the
// conversation on screen from a loopback worker, the JS heap read after a
// forced collection at each sample, and the objects of the heap counted by
// constructor, so that what grows with the replies shows by name.
//
//   node bench/soak/page-heap.mjs [--replies N] [--every K] [--snapshot]
//
// With --snapshot the counts by constructor at the first and last samples
// are compared (slow: a snapshot of the page's heap each time).
import { parseArgs } from 'node:util';
import { commonCommands, launchChromium, playNativeSide, startPage } from '../../ui/test/browser/harness.js';
import { SIGNED_IN_ACCOUNT, signedInStorage } from '../../ui/test/browser/stage.js';
import { startWorker } from '../../ui/test/browser/worker-stand-in.js';
import { pieces, replyText } from './soak-replies.mjs';

const { values: options } = parseArgs({
  options: {
    replies: { type: 'string', default: '500' },
    every: { type: 'string', default: '100' },
    snapshot: { type: 'boolean', default: false },
    retainers: { type: 'boolean', default: false },
  },
});
const replies = Number(options.replies);
const every = Number(options.every);

// Self sizes and counts by node name (constructor for objects, "(string)"
// and the like for the rest).
async function heapCounts(cdp) {
  const chunks = [];
  const onChunk = (event) => chunks.push(event.chunk);
  cdp.on('HeapProfiler.addHeapSnapshotChunk', onChunk);
  await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  cdp.off('HeapProfiler.addHeapSnapshotChunk', onChunk);
  const snapshot = JSON.parse(chunks.join(''));
  const fields = snapshot.snapshot.meta.node_fields;
  const types = snapshot.snapshot.meta.node_types[0];
  const width = fields.length;
  const at = (name) => fields.indexOf(name);
  const [typeAt, nameAt, sizeAt] = [at('type'), at('name'), at('self_size')];
  const counts = new Map();
  for (let offset = 0; offset < snapshot.nodes.length; offset += width) {
    const type = types[snapshot.nodes[offset + typeAt]];
    const name = type === 'object' || type === 'native' ? snapshot.strings[snapshot.nodes[offset + nameAt]] : `(${type})`;
    const entry = counts.get(name) ?? { count: 0, size: 0 };
    entry.count += 1;
    entry.size += snapshot.nodes[offset + sizeAt];
    counts.set(name, entry);
  }
  if (options.retainers) printRetainers(snapshot);
  return counts;
}

// For the large strings and the typed arrays of the heap: the chain of
// their retainers, up a few steps, grouped, the commonest first.
function printRetainers(snapshot) {
  const meta = snapshot.snapshot.meta;
  const width = meta.node_fields.length;
  const edgeWidth = meta.edge_fields.length;
  const types = meta.node_types[0];
  const edgeTypes = meta.edge_types[0];
  const [typeAt, nameAt, sizeAt, edgeCountAt] = ['type', 'name', 'self_size', 'edge_count'].map((f) => meta.node_fields.indexOf(f));
  const [eTypeAt, eNameAt, eToAt] = ['type', 'name_or_index', 'to_node'].map((f) => meta.edge_fields.indexOf(f));
  const nodes = snapshot.nodes;
  const edges = snapshot.edges;
  const parents = new Map();
  let edgeOffset = 0;
  for (let offset = 0; offset < nodes.length; offset += width) {
    const count = nodes[offset + edgeCountAt];
    for (let e = 0; e < count; e += 1, edgeOffset += edgeWidth) {
      const edgeType = edgeTypes[edges[edgeOffset + eTypeAt]];
      if (edgeType === 'weak' || edgeType === 'shortcut') continue;
      const to = edges[edgeOffset + eToAt];
      const raw = edges[edgeOffset + eNameAt];
      const name = edgeType === 'element' || edgeType === 'hidden' ? `[${raw}]` : snapshot.strings[raw];
      if (!parents.has(to)) parents.set(to, []);
      parents.get(to).push({ from: offset, name: `${edgeType}:${name}` });
    }
  }
  const label = (offset) => {
    const type = types[nodes[offset + typeAt]];
    const name = snapshot.strings[nodes[offset + nameAt]];
    return type === 'object' || type === 'native' || type === 'closure' ? `${type}:${name.slice(0, 40)}` : `(${type})`;
  };
  const groups = new Map();
  for (let offset = 0; offset < nodes.length; offset += width) {
    const type = types[nodes[offset + typeAt]];
    const name = snapshot.strings[nodes[offset + nameAt]];
    const big = (type === 'string' || type === 'concatenated string' || type === 'sliced string') && nodes[offset + sizeAt] >= 1000;
    if (!big && !(type === 'object' && name === 'Int32Array')) continue;
    const chain = [label(offset)];
    let at = offset;
    for (let step = 0; step < 6; step += 1) {
      const up = parents.get(at);
      if (!up) break;
      chain.push(`${up.length > 1 ? `(${up.length})` : ''}${up[0].name.slice(0, 30)} <- ${label(up[0].from)}`);
      at = up[0].from;
    }
    const key = chain.join('  ').replace(/\[\d+\]/g, '[n]').replace(/@\d+/g, '').replace(/\(\d+\)/g, '');
    const group = groups.get(key) ?? { count: 0, size: 0 };
    group.count += 1;
    group.size += nodes[offset + sizeAt];
    groups.set(key, group);
  }
  const rows = [...groups].sort((a, b) => b[1].size - a[1].size).filter(([key], i) => i < 8 || key.startsWith('object:Int32Array'));
  for (const [key, group] of rows) console.log(`${group.count} x, ${(group.size / 1024).toFixed(0)} KB: ${key}`);
}

const worker = await startWorker();
// Unminified, so that the heap's constructors keep their names.
const served = await startPage({ workerOrigin: worker.origin, minify: false });
const browser = await launchChromium();
try {
  const context = await browser.newContext({ viewport: { width: 1040, height: 720 } });
  await context.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, { nm_lang: 'en', ...signedInStorage(SIGNED_IN_ACCOUNT) });
  await playNativeSide(context, {
    ...commonCommands({ sessionToken: 'jwt-1' }),
    get_worker_token: () => 'worker-token',
    get_account: () => SIGNED_IN_ACCOUNT,
  });
  const page = await context.newPage();
  await page.goto(served.url);
  await page.waitForSelector('#inp');
  await page.fill('#inp', 'Start the soak');
  await page.press('#inp', 'Enter');
  await page.waitForFunction(() => document.querySelector('.msg.bot') !== null);
  const { conversationId } = worker.received.find((message) => message.type === 'chat');
  const cdp = await context.newCDPSession(page);
  await cdp.send('HeapProfiler.enable');

  async function heapNow() {
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('HeapProfiler.collectGarbage');
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    const dom = await cdp.send('Memory.getDOMCounters');
    return { used: usedSize, nodes: dom.nodes, listeners: dom.jsEventListeners, documents: dom.documents };
  }

  const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KB`;
  const base = await heapNow();
  console.log(`replies     0  heap ${kb(base.used)}  nodes ${base.nodes}  listeners ${base.listeners}`);
  const snapshots = [];
  for (let index = 1; index <= replies; index += 1) {
    const text = replyText(index);
    const streamId = `soak-${index}`;
    for (const delta of pieces(text)) worker.push({ type: 'chat_chunk', conversationId, streamId, delta, done: false });
    worker.push({ type: 'chat_chunk', conversationId, streamId, done: true });
    // One reply at a time, as the soak's pushes arrive: the page has drawn
    // this one before the next comes.
    await page.waitForFunction((heading) => [...document.querySelectorAll('.msg.bot h2')].some((h) => h.textContent === heading), `Reply ${index}`);
    if (index === 50 || index % every === 0) {
      const now = await heapNow();
      const growth = now.used - base.used;
      console.log(`replies ${String(index).padStart(5)}  heap ${kb(now.used)}  growth ${kb(growth)} (${(growth / index / 1024).toFixed(1)} KB a reply)  nodes ${now.nodes}  listeners ${now.listeners}`);
      if (options.snapshot && (index === every || index === replies)) snapshots.push(await heapCounts(cdp));
    }
  }
  if (snapshots.length === 2) {
    const [first, last] = snapshots;
    const rows = [...last].map(([name, entry]) => {
      const before = first.get(name) ?? { count: 0, size: 0 };
      return { name, count: entry.count - before.count, size: entry.size - before.size };
    });
    rows.sort((a, b) => b.size - a.size);
    console.log(`\ngrowth from ${every} to ${replies} replies, by constructor:`);
    for (const row of rows.slice(0, 25)) console.log(`${kb(row.size).padStart(9)}  ${String(row.count).padStart(7)}  ${row.name}`);
  }
} finally {
  await browser.close();
  await served.close();
  await worker.close();
}
