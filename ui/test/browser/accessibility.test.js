// axe-core over every view of the built page in the real engine, in Korean
// and English and in both colour styles: no view may carry a serious or
// critical violation, nor lack its one main landmark and its one h1. The views are reached as a user reaches them, one
// after the other, and every view's findings are gathered before the test
// judges, so one run names every view that fails.
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { commonCommands, playNativeSide } from './harness.js';
import { SIGNED_IN_ACCOUNT, signedInStorage, useBrowserStage } from './stage.js';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const BLOCKING_IMPACTS = new Set(['serious', 'critical']);
const BLOCKING_RULES = new Set(['landmark-one-main', 'page-has-heading-one']);

const stage = useBrowserStage();

async function openPage({ lang, signedIn }) {
  const storage = { nm_lang: lang };
  if (signedIn) Object.assign(storage, signedInStorage(SIGNED_IN_ACCOUNT));
  const context = await stage.browser.newContext({ viewport: { width: 1040, height: 720 } });
  await context.addInitScript((entries) => {
    if (sessionStorage.getItem('seeded')) return;
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    sessionStorage.setItem('seeded', '1');
  }, storage);
  await playNativeSide(context, {
    ...commonCommands({ sessionToken: signedIn ? 'jwt-1' : null }),
    get_worker_token: () => 'worker-token',
    get_account: () => SIGNED_IN_ACCOUNT,
    google_login: () => {
      throw 'the consent page was closed';
    },
    create_workspace: () => {
      throw 'workspace limit reached';
    },
  });
  const page = await context.newPage();
  await page.goto(stage.served.url);
  await page.waitForSelector(signedIn ? '.shell' : '.login');
  return { context, page };
}

// An overlay is judged once its fade has ended: colours are measured as drawn.
async function fadedIn(page, selector) {
  await page.waitForFunction((sel) => {
    const element = document.querySelector(sel);
    return element && getComputedStyle(element).opacity === '1';
  }, selector);
}

// The blocking findings of axe on the page as it stands now, as
// "rule: element" lines.
async function blockingViolations(page, scheme) {
  await page.evaluate((value) => {
    document.documentElement.dataset.colorScheme = value;
  }, scheme);
  await page.evaluate(() => document.fonts.ready);
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: AXE_SOURCE });
  const violations = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
    .map((violation) => ({ id: violation.id, impact: violation.impact, targets: violation.nodes.map((node) => node.target.join(' ')) })));
  return violations
    .filter((violation) => BLOCKING_IMPACTS.has(violation.impact) || BLOCKING_RULES.has(violation.id))
    .flatMap((violation) => violation.targets.map((target) => `${violation.id}: ${target}`));
}

// The views in the order a user meets them, each step going on from the
// one before.
const SIGNED_OUT_VIEWS = [
  ['sign-in', async () => {}],
  ['sign-in error', async (page) => {
    await page.click('#google');
    await page.waitForFunction(() => document.getElementById('msg')?.textContent !== '');
  }],
];

const SIGNED_IN_VIEWS = [
  ['chat, empty', async (page) => {
    await page.waitForSelector('.sb-row');
  }],
  ['chat with messages and a streamed reply', async (page) => {
    await page.fill('#inp', 'What did the agents do this week?');
    await page.press('#inp', 'Enter');
    await page.waitForFunction(() => document.querySelector('.msg.bot blockquote') && document.getElementById('step').textContent === '');
  }],
  ['chat with code blocks and the find bar open', async (page) => {
    await page.waitForFunction(() => document.querySelectorAll('.msg.bot .code-block > .code-copy').length === 2);
    await page.click('#findopen');
    await page.fill('#findinput', 'agents');
    await page.waitForFunction(() => /\d/.test(document.getElementById('findcount').textContent));
  }],
  ['chat with the find bar finding nothing', async (page) => {
    await page.fill('#findinput', 'nowhere in this chat');
    // "No matches", which has no count in it.
    await page.waitForFunction(() => /^\D+$/.test(document.getElementById('findcount').textContent));
  }],
  ['chat with a row marked for its draft', async (page) => {
    await page.keyboard.press('Escape');
    await page.waitForSelector('#findbar', { state: 'hidden' });
    await page.click('.sb-row');
    await page.waitForSelector('.sb-row.active');
    await page.fill('#inp', 'Half a thought');
    await page.waitForSelector('.sb-row.has-draft .sb-draft');
  }],
  ['account panel', async (page) => {
    await page.click('.sb-account');
    await fadedIn(page, '.acct-panel');
  }],
  ['creation dialog with an error', async (page) => {
    await page.click('[data-act="create"]');
    await fadedIn(page, '.ws-create-backdrop');
    await page.fill('#ws-create-name', 'Riverside Clinic');
    await page.press('#ws-create-name', 'Enter');
    await page.waitForFunction(() => document.getElementById('ws-create-err')?.textContent !== '');
  }],
  ['settings page', async (page) => {
    await page.keyboard.press('Escape');
    await page.waitForSelector('.acct-backdrop', { state: 'detached' });
    await page.click('.sb-account');
    await fadedIn(page, '.acct-panel');
    await page.click('[data-act="settings"]');
    await page.waitForSelector('.settings-page');
  }],
  ['keyboard shortcuts', async (page) => {
    await page.keyboard.press('Escape');
    await page.waitForSelector('.settings-page', { state: 'detached' });
    await page.keyboard.press('Control+?');
    await page.waitForSelector('.shortcuts-backdrop');
  }],
];

const RUNS = [
  ['ko', 'light'],
  ['en', 'light'],
  ['ko', 'dark'],
  ['en', 'dark'],
];

describe.each(RUNS)('axe in %s, %s style', (lang, scheme) => {
  it.each([
    ['signed out', false, SIGNED_OUT_VIEWS],
    ['signed in', true, SIGNED_IN_VIEWS],
  ])('finds nothing blocking in the %s views', async (_, signedIn, views) => {
    const { context, page } = await openPage({ lang, signedIn });
    const found = {};
    for (const [name, reach] of views) {
      await reach(page);
      found[name] = await blockingViolations(page, scheme);
    }
    await context.close();
    expect(found).toEqual(Object.fromEntries(views.map(([name]) => [name, []])));
  });
});
