// Runs a benchmark page in Chromium and in WebKitGTK (the page runner the
// WebKitGTK tests use) and hands back what the page reported. The page
// publishes its report as `window[reportName]` for Chromium and posts it
// to the runner for WebKitGTK.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { startWebKitPages } from '../tests/webkit/page-runner.mjs';

const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

async function inChromium(url, { reportName, timeoutSeconds }) {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });
  try {
    const page = await browser.newPage({ viewport: { width: 1040, height: 720 } });
    await page.goto(url);
    await page.waitForFunction((name) => window[name] !== undefined, reportName, {
      timeout: timeoutSeconds * 1000,
      polling: 1000,
    });
    return { engine: `Chromium ${browser.version()}`, report: await page.evaluate((name) => window[name], reportName) };
  } finally {
    await browser.close();
  }
}

function webkitVersion() {
  try {
    return execFileSync('pkg-config', ['--modversion', 'webkitgtk-6.0'], { encoding: 'utf8' }).trim();
  } catch {
    return 'version unknown';
  }
}

async function inWebKit(url, { timeoutSeconds }) {
  const pages = await startWebKitPages();
  try {
    return { engine: `WebKitGTK ${webkitVersion()}`, report: await pages.run(url, { timeoutSeconds }) };
  } finally {
    await pages.close();
  }
}

export const ENGINES = { chromium: inChromium, webkit: inWebKit };

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
