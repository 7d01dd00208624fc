// A character outside the BMP whose two UTF-16 halves arrive in two pieces
// of a streamed code block is drawn by WebKitGTK as one glyph, exactly as
// when it arrives whole. Chromium joins halves that sit in two text nodes,
// WebKitGTK draws them as two replacement boxes, so this is looked at in
// the real engine: the page streams the line into the chat view, the runner
// takes a snapshot, and the pixels of the lines are compared.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startFileServer } from '../../bench/streaming/file-server.js';
import { readRegion } from '../e2e/lib/pixels.mjs';
import { startWebKitPages } from './page-runner.mjs';

// Channel differences up to this sum are rounding, not a different drawing.
const SAME_PIXEL = 24;

let server;
let pages;
let folder;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'nomari-split-character-'));
  server = await startFileServer({ folders: [['/tests/webkit/page/', 'tests/webkit/page/']] });
  pages = await startWebKitPages();
});

after(async () => {
  await pages?.close();
  await server?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// The pixels of each line, all cut to one size from their own corner.
async function linePixels(snapshot, boxes, scale) {
  const width = Math.ceil(Math.max(...boxes.map((box) => box.width)) * scale) + 4;
  const height = Math.ceil(Math.max(...boxes.map((box) => box.height)) * scale);
  return Promise.all(boxes.map((box) => readRegion(snapshot,
    { x: Math.floor(box.left * scale), y: Math.floor(box.top * scale), width, height })));
}

function differingPixels(a, b) {
  let count = 0;
  a.forEach((row, y) => row.forEach((pixel, x) => {
    const other = b[y][x];
    if (Math.abs(pixel[0] - other[0]) + Math.abs(pixel[1] - other[1]) + Math.abs(pixel[2] - other[2]) > SAME_PIXEL) {
      count += 1;
    }
  }));
  return count;
}

function inkedPixels(rows) {
  const background = rows[0][rows[0].length - 1];
  return differingPixels(rows, rows.map((row) => row.map(() => background)));
}

test('a character whose halves arrive in two pieces is drawn as when it arrives whole', { timeout: 300_000 }, async () => {
  const snapshot = join(folder, 'lines.png');
  const report = await pages.run(`${server.origin}/tests/webkit/page/split-character.html`, { snapshot });
  assert.equal(report.error, undefined, report.error);
  const { split, whole, apart } = report.lines;
  const [splitPixels, wholePixels, apartPixels] = await linePixels(snapshot, [split, whole, apart], report.devicePixelRatio);

  assert.ok(inkedPixels(wholePixels) > 50, 'the line arriving whole is drawn');
  // Without this the comparison below could pass without seeing the glyph.
  assert.ok(differingPixels(apartPixels, wholePixels) > 20,
    'halves in two text nodes are drawn unlike the whole character, so the comparison can see the fault');
  assert.equal(differingPixels(splitPixels, wholePixels), 0,
    `the line whose halves arrived apart is drawn differently (text nodes ${JSON.stringify(report.text.split)})`);
});

test('a long code block streamed in small pieces looks as when it is rendered whole', { timeout: 300_000 }, async () => {
  const snapshot = join(folder, 'blocks.png');
  const report = await pages.run(`${server.origin}/tests/webkit/page/split-character.html?case=long-block`, { snapshot });
  assert.equal(report.error, undefined, report.error);
  const { streamed, whole, runs } = report.blocks;
  assert.ok(runs > 1, 'the streamed block is held in several runs of lines');
  assert.deepEqual([streamed.width, streamed.height], [whole.width, whole.height], 'both blocks take the same room');
  const [streamedPixels, wholePixels] = await linePixels(snapshot, [streamed, whole], report.devicePixelRatio);
  assert.ok(inkedPixels(wholePixels) > 500, 'the block rendered whole is drawn');
  assert.equal(differingPixels(streamedPixels, wholePixels), 0, 'the streamed block is drawn as the whole one');
});
