// The page with the keyboard alone, in the real engine: each overlay takes
// focus when it opens, keeps Tab inside while everything behind it is inert,
// and gives focus back to the control that opened it when Escape closes it;
// a collapsed sidebar is no Tab stop; a redrawn list and a failed sign-in
// keep the keyboard where it was.
import { describe, expect, it } from 'vitest';
import { commonCommands, playNativeSide } from './harness.js';
import { SIGNED_IN_ACCOUNT, signedInStorage, useBrowserStage } from './stage.js';

const stage = useBrowserStage();

async function openPage({ signedIn }) {
  const storage = { nm_lang: 'en' };
  if (signedIn) Object.assign(storage, signedInStorage(SIGNED_IN_ACCOUNT));
  const context = await stage.browser.newContext({ viewport: { width: 1040, height: 720 } });
  await context.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
  await playNativeSide(context, {
    ...commonCommands({ sessionToken: signedIn ? 'jwt-1' : null }),
    get_worker_token: () => 'worker-token',
    get_account: () => SIGNED_IN_ACCOUNT,
    google_login: () => {
      throw 'the consent page was closed';
    },
    create_workspace: () => 'w-new',
  });
  const page = await context.newPage();
  await page.goto(stage.served.url);
  if (signedIn) await page.waitForSelector('.sb-row');
  else await page.waitForSelector('.login');
  return { context, page };
}

const focusedMatches = (page, selector) => page.evaluate((sel) => document.activeElement?.matches(sel) ?? false, selector);

// Presses Tab until the focused element matches `selector`; fails when
// Tab never gets there.
async function tabTo(page, selector) {
  for (let presses = 0; presses < 40; presses += 1) {
    if (await focusedMatches(page, selector)) return;
    await page.keyboard.press('Tab');
  }
  throw new Error(`Tab never reaches ${selector}`);
}

// Where each Tab press (or Shift+Tab) lands, as the matching selector of
// `inside`, or "outside: <tag.class>" when it leaves.
async function tabWalk(page, inside, presses, key = 'Tab') {
  const landed = [];
  for (let count = 0; count < presses; count += 1) {
    await page.keyboard.press(key);
    landed.push(await page.evaluate((sel) => {
      const active = document.activeElement;
      if (active?.closest(sel)) return 'inside';
      return `outside: ${active?.localName}.${active?.className}`;
    }, inside));
  }
  return landed;
}

const openPanelByKeyboard = async (page) => {
  await tabTo(page, '.sb-account');
  await page.keyboard.press('Enter');
};

const pickInPanel = (item) => async (page) => {
  await openPanelByKeyboard(page);
  await page.waitForFunction(() => document.activeElement?.closest('.acct-panel'));
  await tabTo(page, `[data-act="${item}"]`);
  await page.keyboard.press('Enter');
};

// Each overlay: how the keyboard opens it, the layer that must hold focus,
// where focus starts in it, and where Escape leaves it.
const OVERLAYS = [
  ['account panel', { open: openPanelByKeyboard, layer: '.acct-panel', first: '.acct-ws-row', back: '.sb-account', gone: '.acct-backdrop' }],
  ['creation dialog', { open: pickInPanel('create'), layer: '.ws-create', first: '#ws-create-name', back: '.sb-account', gone: '.ws-create-backdrop' }],
  ['settings page', { open: pickInPanel('settings'), layer: '.settings-page', first: '#settings-back', back: '.sb-account', gone: '.settings-page' }],
];

describe.each(OVERLAYS)('the %s with the keyboard', (_, overlay) => {
  it('takes focus, keeps Tab inside with the rest inert, and gives focus back on Escape', async () => {
    const { context, page } = await openPage({ signedIn: true });
    await overlay.open(page);
    await page.waitForFunction((sel) => document.activeElement?.matches(sel), overlay.first);
    expect(await page.evaluate(() => document.querySelector('.shell').inert)).toBe(true);

    const stops = await page.evaluate((sel) => document.querySelector(sel).querySelectorAll('button, input, textarea').length, overlay.layer);
    const forward = await tabWalk(page, overlay.layer, stops + 2);
    const backward = await tabWalk(page, overlay.layer, stops + 2, 'Shift+Tab');
    expect([...forward, ...backward].filter((where) => where !== 'inside')).toEqual([]);

    await page.keyboard.press('Escape');
    await page.waitForSelector(overlay.gone, { state: 'detached' });
    expect(await focusedMatches(page, overlay.back)).toBe(true);
    expect(await page.evaluate(() => document.querySelector('.shell').inert)).toBe(false);
    await context.close();
  });
});

describe('the chat view with the keyboard', () => {
  it('leaves a collapsed sidebar out of the Tab order, and brings it back', async () => {
    const { context, page } = await openPage({ signedIn: true });
    await tabTo(page, '#sbtoggle');
    await page.keyboard.press('Enter');
    expect(await page.getAttribute('#sbtoggle', 'aria-expanded')).toBe('false');
    expect((await tabWalk(page, '.sidebar', 8)).filter((where) => where === 'inside')).toEqual([]);

    await tabTo(page, '#sbtoggle');
    await page.keyboard.press('Enter');
    expect(await page.getAttribute('#sbtoggle', 'aria-expanded')).toBe('true');
    await tabTo(page, '.sb-account');
    await context.close();
  });

  it('keeps focus on a conversation row opened with Enter, now marked current', async () => {
    const { context, page } = await openPage({ signedIn: true });
    await tabTo(page, '.sb-row[data-id="c-2"]');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.sb-row[data-id="c-2"][aria-current="true"]');
    expect(await focusedMatches(page, '.sb-row[data-id="c-2"]')).toBe(true);
    expect(await page.locator('[aria-current]').count()).toBe(1);
    await context.close();
  });
});

describe('the sign-in screen with the keyboard', () => {
  it('gives the Google button the keyboard back after a failed sign-in', async () => {
    const { context, page } = await openPage({ signedIn: false });
    await tabTo(page, '#google');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('msg').textContent !== '');
    await page.waitForFunction(() => !document.getElementById('google').disabled);
    expect(await focusedMatches(page, '#google')).toBe(true);
    await context.close();
  });
});
