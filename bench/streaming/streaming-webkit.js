// The streaming page in WebKitGTK, the engine the program ships with, in
// nomari_page_runner on a private Xvfb display. Nothing can call into that
// page, so it reads the plan from its URL, runs it in one go and posts all
// the runs back; the runner prints them.
import { execFileSync } from 'node:child_process';
import { startWebKitPages } from '../../tests/webkit/page-runner.mjs';

// The full-render path of the mixed reply alone takes minutes.
const TIMEOUT_SECONDS = 3600;

function webkitVersion() {
  try {
    return execFileSync('pkg-config', ['--modversion', 'webkitgtk-6.0'], { encoding: 'utf8' }).trim();
  } catch {
    return 'version unknown';
  }
}

/** As measureInChromium, in WebKitGTK. */
export async function measureInWebKit(origin, plan) {
  const query = new URLSearchParams({
    sample: plan.sample,
    size: String(plan.size),
    pieces: String(plan.pieces.length),
    warmup: String(plan.warmUp),
    runs: plan.runs.join(','),
  });
  const pages = await startWebKitPages();
  try {
    const report = await pages.run(`${origin}/bench/streaming/page/index.html?${query}`,
      { timeoutSeconds: TIMEOUT_SECONDS });
    if (report.error) throw new Error(`the page failed in WebKitGTK: ${report.error}`);
    for (const { path, html } of report.runs) {
      if (html !== report.reference) throw new Error(`the ${path} path showed different HTML in WebKitGTK`);
    }
    return { engine: `WebKitGTK ${webkitVersion()}`, runs: report.runs.map(({ path, times }) => ({ path, times })) };
  } finally {
    await pages.close();
  }
}
