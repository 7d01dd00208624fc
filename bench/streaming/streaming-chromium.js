// The streaming page in Chromium, driven from Node: each run is one call to
// the page's window.runStreaming.
import { chromium } from 'playwright-core';

const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

/**
 * Streams `plan.pieces` through each path of `plan.runs` in order, after a
 * warm-up of both paths. Resolves to { engine, runs: [{ path, times }] }.
 */
export async function measureInChromium(origin, plan) {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    await page.goto(`${origin}/bench/streaming/page/index.html`);
    await page.waitForFunction(() => window.streamingPageReady === true);

    // Both paths must show the same thing, or the comparison means nothing.
    const reference = await page.evaluate((html) => {
      const holder = document.createElement('div');
      holder.innerHTML = html;
      return holder.innerHTML;
    }, plan.referenceHtml);

    const warmUp = plan.pieces.slice(0, plan.warmUp);
    await page.evaluate(([p]) => window.runStreaming('full', p), [warmUp]);
    await page.evaluate(([p]) => window.runStreaming('incremental', p), [warmUp]);
    const runs = [];
    for (const path of plan.runs) {
      const { times, html } = await page.evaluate(([name, p]) => window.runStreaming(name, p), [path, plan.pieces]);
      if (html !== reference) throw new Error(`the ${path} path showed different HTML in Chromium`);
      runs.push({ path, times });
    }
    return { engine: `Chromium ${browser.version()}`, runs };
  } finally {
    await browser.close();
  }
}
