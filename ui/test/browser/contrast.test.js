// Text contrast of every signed-in view in both styles, measured in a real
// engine: each visible text's colour against the background actually behind
// it (the backgrounds of its ancestors laid over one another), by WCAG 2's
// relative luminance. Normal text needs 4.5:1, large text (24 px, or 18.66 px
// bold) 3:1.
import { describe, expect, it } from 'vitest';
import { commonCommands, playNativeSide } from './harness.js';
import { SIGNED_IN_ACCOUNT, signedInStorage, useBrowserStage } from './stage.js';

const stage = useBrowserStage();

function seedStorage(storage) {
  for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
}

// The signed-in page on a desktop of the given style.
async function openPage(desktopScheme) {
  const context = await stage.browser.newContext({ viewport: { width: 1040, height: 720 }, deviceScaleFactor: 1 });
  await context.addInitScript(seedStorage, {
    nm_lang: 'en', ...signedInStorage(SIGNED_IN_ACCOUNT),
  });
  await playNativeSide(context, {
    ...commonCommands({ sessionToken: 'jwt-1' }),
    get_color_scheme: () => desktopScheme,
    get_worker_token: () => 'worker-token',
    get_account: () => SIGNED_IN_ACCOUNT,
    create_workspace: () => {
      throw 'The workspace name is taken.';
    },
  });
  const page = await context.newPage();
  await page.goto(stage.served.url);
  await page.waitForSelector('.sb-row');
  return { context, page };
}

// Runs in the page: every element under `scope` that shows text of its own,
// with its contrast against what lies behind it; then the text under each
// of the find highlights (their own colours over the element's ground), and
// the icons of the Copy and find buttons, which as graphics need 3:1.
function measureContrast(scope) {
  const parse = (text) => {
    const numbers = text.match(/[\d.]+/g).map(Number);
    return { r: numbers[0], g: numbers[1], b: numbers[2], a: numbers.length > 3 ? numbers[3] : 1 };
  };
  const over = (top, bottom) => ({
    r: top.r * top.a + bottom.r * (1 - top.a),
    g: top.g * top.a + bottom.g * (1 - top.a),
    b: top.b * top.a + bottom.b * (1 - top.a),
    a: 1,
  });
  const channel = (value) => {
    const c = value / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const luminance = ({ r, g, b }) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  const ratio = (one, two) => {
    const [light, dark] = [luminance(one), luminance(two)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };
  const background = (element) => {
    const layers = [];
    for (let node = element; node; node = node.parentElement) layers.push(parse(getComputedStyle(node).backgroundColor));
    // The engine's canvas under the root follows the root's color-scheme.
    const canvas = getComputedStyle(document.documentElement).colorScheme === 'dark'
      ? { r: 18, g: 18, b: 18, a: 1 }
      : { r: 255, g: 255, b: 255, a: 1 };
    return layers.reverse().reduce((below, layer) => over(layer, below), canvas);
  };
  const ownText = (element) => [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim());
  const root = document.querySelector(scope);
  const results = [];
  for (const element of [root, ...root.querySelectorAll('*')]) {
    if (!ownText(element) || element.closest('[disabled]')) continue;
    const style = getComputedStyle(element);
    if (style.visibility !== 'visible' || element.getClientRects().length === 0) continue;
    const behind = background(element);
    const ratioValue = ratio(over(parse(style.color), behind), behind);
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    results.push({
      text: element.textContent.trim().slice(0, 30),
      className: element.className,
      ratio: Math.round(ratioValue * 100) / 100,
      needed: large ? 3 : 4.5,
    });
  }
  for (const name of ['find-match', 'find-current']) {
    for (const range of globalThis.CSS?.highlights?.get(name) ?? []) {
      const element = range.startContainer.parentElement;
      if (!root.contains(element)) continue;
      const style = getComputedStyle(element, `::highlight(${name})`);
      const behind = over(parse(style.backgroundColor), background(element));
      results.push({
        text: (range.startContainer.textContent ?? '').slice(range.startOffset, range.startOffset + 30),
        className: `::highlight(${name}) in ${element.nodeName.toLowerCase()}`,
        ratio: Math.round(ratio(over(parse(style.color), behind), behind) * 100) / 100,
        needed: 4.5,
      });
    }
  }
  for (const button of root.querySelectorAll('.code-copy, .msg-copy, #findopen, .find-bar button')) {
    if (button.getClientRects().length === 0) continue;
    const behind = background(button);
    results.push({
      text: button.title,
      className: button.className || button.id,
      ratio: Math.round(ratio(over(parse(getComputedStyle(button).color), behind), behind) * 100) / 100,
      needed: 3,
    });
  }
  return results;
}

async function fadedIn(page, selector) {
  await page.waitForFunction((sel) => getComputedStyle(document.querySelector(sel)).opacity === '1', selector);
}

// Opens each view in turn and measures the text on top.
async function measureViews(page) {
  const measured = {};
  measured.emptyChat = await page.evaluate(measureContrast, '.shell');
  await page.fill('#inp', 'Summarise what the agents did this week');
  await page.press('#inp', 'Enter');
  await page.waitForFunction(() => document.querySelector('.msg.bot blockquote') && document.getElementById('step').textContent === '');
  await page.evaluate(() => { document.getElementById('step').textContent = 'Reading the invoices…'; });
  measured.chat = await page.evaluate(measureContrast, '.shell');
  await page.click('#findopen');
  await page.fill('#findinput', 'agents');
  await page.waitForFunction(() => /\d/.test(document.getElementById('findcount').textContent));
  measured.find = await page.evaluate(measureContrast, '.shell');
  // Every match and the current one were measured, not an empty registry.
  expect(measured.find.filter((result) => result.className.startsWith('::highlight(find-current)'))).toHaveLength(1);
  expect(measured.find.filter((result) => result.className.startsWith('::highlight(find-match)')).length).toBeGreaterThan(2);
  await page.keyboard.press('Escape');
  await page.click('.sb-account');
  await fadedIn(page, '.acct-backdrop');
  measured.accountPanel = await page.evaluate(measureContrast, '.acct-panel');
  await page.click('[data-act="create"]');
  await fadedIn(page, '.ws-create-backdrop');
  await page.fill('#ws-create-name', 'Riverside Clinic');
  await page.click('.ws-create-btn');
  await page.waitForFunction(() => document.querySelector('.ws-create-err').textContent !== '');
  measured.creationDialog = await page.evaluate(measureContrast, '.ws-create');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.acct-backdrop', { state: 'detached' });
  await page.click('.sb-account');
  await fadedIn(page, '.acct-backdrop');
  await page.click('[data-act="settings"]');
  await page.waitForSelector('.settings-page');
  measured.settings = await page.evaluate(measureContrast, '.settings-page');
  return measured;
}

describe.each(['light', 'dark'])('text contrast with the desktop in %s', (scheme) => {
  it('meets WCAG AA in every view', async () => {
    const { context, page } = await openPage(scheme);
    expect(await page.evaluate(() => document.documentElement.dataset.colorScheme)).toBe(scheme);
    const measured = await measureViews(page);
    const failures = [];
    for (const [view, results] of Object.entries(measured)) {
      // Each view has text to measure; an empty scan would pass anything.
      expect(results.length, view).toBeGreaterThan(2);
      for (const result of results) {
        if (result.ratio < result.needed) failures.push({ view, ...result });
      }
      const lowest = Math.min(...results.map((result) => result.ratio));
      console.log(`${scheme} ${view}: lowest contrast ${lowest}:1 over ${results.length} texts`);
    }
    expect(failures).toEqual([]);
    await context.close();
  });
});
