import { beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { commonCommands, playNativeSide } from './harness.js';
import { signedInStorage, useBrowserStage } from './stage.js';

const SHOTS = fileURLToPath(new URL('../../../artifacts/ui/', import.meta.url));
const LONG_EMAIL = 'jiwoo.han.product-operations-team@northwind-logistics-example.com';

const ACCOUNT = {
  name: 'Jiwoo Han',
  email: LONG_EMAIL,
  wsName: 'Alpha Studio',
  activeWorkspaceId: 'w-1',
  workspaces: [
    { id: 'w-1', name: 'Alpha Studio', role: 'owner', department: null, agentStatus: 'connected' },
    { id: 'w-2', name: '디자인의 워크스페이스', role: 'admin', department: null },
    { id: 'w-3', name: 'Northwind Logistics and Freight Forwarding International', role: 'member', department: 'Operations' },
  ],
  settings: { autonomous: true, autoApprove: false },
};

// Families each language must really load from the page's own fonts, and
// those it must leave alone.
const FONT_EXPECTATIONS = {
  ko: { loaded: ['SUIT'], unused: ['Noto Sans JP', 'Poppins'] },
  en: { loaded: ['Poppins'], unused: ['Noto Sans JP', 'SUIT'] },
  ja: { loaded: ['Noto Sans JP'], unused: ['Poppins'] },
  th: { loaded: [], unused: ['Noto Sans JP', 'Poppins'] },
};

const RUNS = [
  ['ko', '1'],
  ['en', '1'],
  ['ja', '1'],
  ['th', '1'],
  ['en', '0.9'],
  ['ko', '1.15'],
];

const stage = useBrowserStage();

beforeAll(() => {
  mkdirSync(SHOTS, { recursive: true });
});

// Web storage as the user left it, written once per browser context so that
// what the page changes survives its own reloads.
function seedStorage(storage) {
  if (sessionStorage.getItem('seeded')) return;
  for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
  sessionStorage.setItem('seeded', '1');
}

async function openPage({ lang, scale, signedIn }) {
  const storage = { nm_lang: lang, nm_set_font: scale };
  if (signedIn) {
    Object.assign(storage, signedInStorage(ACCOUNT));
  }
  const context = await stage.browser.newContext({ viewport: { width: 1040, height: 720 }, deviceScaleFactor: 1 });
  await context.addInitScript(seedStorage, storage);
  const native = await playNativeSide(context, {
    ...commonCommands({ sessionToken: signedIn ? 'jwt-1' : null }),
    get_worker_token: () => 'worker-token',
    get_account: () => ACCOUNT,
    create_workspace: () => 'w-new',
    google_login: () => {
      throw 'not in this test';
    },
  });
  const page = await context.newPage();
  await page.goto(stage.served.url);
  await page.waitForSelector(signedIn ? '.shell' : '.login');
  return { context, page, native };
}

async function settled(page) {
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

async function shot(page, name) {
  await settled(page);
  await page.screenshot({ path: `${SHOTS}${name}.png` });
}

// Waits until an overlay's fade has finished, so the screenshot shows it whole.
async function fadedIn(page, selector) {
  await page.waitForFunction((sel) => {
    const element = document.querySelector(sel);
    return element && getComputedStyle(element).opacity === '1';
  }, selector);
}

function loadedFamilies(page) {
  return page.evaluate(() => [...document.fonts]
    .filter((face) => face.status === 'loaded')
    .map((face) => face.family.replace(/["']/g, '')));
}

function oneLineWithEllipsis(page, selector) {
  return page.evaluate((sel) => {
    const element = document.querySelector(sel);
    const style = getComputedStyle(element);
    const lineHeight = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.6;
    return {
      overflowing: element.scrollWidth > element.clientWidth,
      ellipsis: style.textOverflow === 'ellipsis' && style.whiteSpace === 'nowrap',
      oneLine: element.getBoundingClientRect().height < lineHeight * 1.9 * Number(getComputedStyle(document.getElementById('app')).zoom || 1),
    };
  }, selector);
}

describe.each(RUNS)('page in %s at scale %s', (lang, scale) => {
  const tag = `${lang}-${scale}`;

  it('sign-in screen', async () => {
    const { context, page } = await openPage({ lang, scale, signedIn: false });
    await page.waitForFunction(() => document.querySelector('.login .brand img')?.complete);
    const logo = await page.evaluate(() => document.querySelector('.login .brand img').naturalWidth);
    expect(logo).toBeGreaterThan(0);
    await shot(page, `signin-${tag}`);
    await context.close();
  });

  it('chat with a streamed reply, panel, dialog and settings', async () => {
    const { context, page } = await openPage({ lang, scale, signedIn: true });
    await page.waitForSelector('.sb-row');
    await page.fill('#inp', 'Summarise what the agents did this week');
    await page.press('#inp', 'Enter');
    await page.waitForSelector('.msg.bot pre code');
    await page.waitForFunction(() => document.querySelector('.msg.bot blockquote') && document.getElementById('step').textContent === '');
    const reply = await page.evaluate(() => ({
      cells: [...document.querySelectorAll('.msg.bot td')].map((cell) => cell.textContent),
      heading: document.querySelector('.msg.bot h2')?.textContent,
      sidewaysOverflow: document.getElementById('msgs').scrollWidth > document.getElementById('msgs').clientWidth,
    }));
    expect(reply.cells.slice(0, 3)).toEqual(['Invoices', 'Finance agent', 'Done']);
    expect(reply.heading).toBe('Weekly summary');
    expect(reply.sidewaysOverflow).toBe(false);

    const layout = await page.evaluate(() => ({
      sidebar: document.querySelector('.sidebar').getBoundingClientRect().width,
      pageHeight: document.documentElement.scrollHeight,
      pageWidth: document.documentElement.scrollWidth,
      composerBottom: document.querySelector('.composer').getBoundingClientRect().bottom,
    }));
    expect(layout.sidebar).toBeCloseTo(248 * Number(scale), 0);
    expect(layout.pageHeight).toBeLessThanOrEqual(720);
    expect(layout.pageWidth).toBeLessThanOrEqual(1040);
    expect(layout.composerBottom).toBeLessThanOrEqual(720);
    expect(await oneLineWithEllipsis(page, '.sb-acc-name')).toEqual({ overflowing: true, ellipsis: true, oneLine: true });
    await shot(page, `chat-${tag}`);

    const families = await loadedFamilies(page);
    for (const family of FONT_EXPECTATIONS[lang].loaded) expect(families).toContain(family);
    for (const family of FONT_EXPECTATIONS[lang].unused) expect(families).not.toContain(family);

    await page.click('.sb-account');
    await fadedIn(page, '.acct-panel');
    expect(await oneLineWithEllipsis(page, '.acct-email')).toEqual({ overflowing: true, ellipsis: true, oneLine: true });
    expect(await page.locator('.acct-ws-row').count()).toBe(2);
    expect(await page.locator('[data-act="launcher"] .acct-item-sub').textContent()).toContain('1.4.2');
    await shot(page, `panel-${tag}`);

    await page.click('[data-act="create"]');
    await fadedIn(page, '.ws-create-backdrop');
    await page.fill('#ws-create-name', 'Riverside Clinic');
    await shot(page, `dialog-${tag}`);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.acct-backdrop', { state: 'detached' });
    expect(await page.locator('.ws-create-backdrop').count()).toBe(0);

    await page.click('.sb-account');
    await fadedIn(page, '.acct-panel');
    await page.click('[data-act="settings"]');
    await page.waitForSelector('.settings-page');
    await shot(page, `settings-${tag}`);
    await context.close();
  });
});

describe('collapsed sidebar and live rescaling', () => {
  it('keeps the toggle in the corner, and rescales at once when a size is picked', async () => {
    const { context, page } = await openPage({ lang: 'en', scale: '1', signedIn: true });
    await page.click('#sbtoggle');
    await page.waitForFunction(() => document.querySelector('.sidebar').getBoundingClientRect().width === 0);
    const collapsed = await page.evaluate(() => ({
      main: document.querySelector('.main').getBoundingClientRect().left,
      toggle: document.getElementById('sbtoggle').getBoundingClientRect().left,
      pointer: getComputedStyle(document.querySelector('.sidebar')).pointerEvents,
    }));
    expect(collapsed).toEqual({ main: 0, toggle: 10, pointer: 'none' });
    await shot(page, 'chat-collapsed-en-1');

    await page.click('#sbtoggle');
    await page.waitForFunction(() => document.querySelector('.sidebar').getBoundingClientRect().width === 248);
    await page.click('.sb-account');
    await fadedIn(page, '.acct-panel');
    await page.click('[data-act="settings"]');
    const before = await page.evaluate(() => document.querySelector('.settings-title').getBoundingClientRect().height);
    await page.click('.settings-seg-item[data-font="1.15"]');
    const after = await page.evaluate(() => ({
      title: document.querySelector('.settings-title').getBoundingClientRect().height,
      stored: localStorage.getItem('nm_set_font'),
    }));
    expect(after.stored).toBe('1.15');
    expect(after.title / before).toBeCloseTo(1.15, 1);
    await shot(page, 'settings-large-en');
    await context.close();
  });
});

describe('a user story over the real engine', () => {
  it('switches workspace, creates one, flips a setting and signs out', async () => {
    const { context, page, native } = await openPage({ lang: 'en', scale: '1', signedIn: true });
    const registrations = () => stage.worker.received.filter((message) => message.type === 'register').length;
    // Listed conversations mean the first connection has registered.
    await page.waitForSelector('.sb-row');
    const before = registrations();

    await page.click('.sb-account');
    await fadedIn(page, '.acct-panel');
    await page.click('.acct-ws-row[data-switch="w-3"]');
    await expect.poll(() => native.callsOf('get_worker_token').length).toBe(2);
    await page.waitForSelector('.shell');
    await page.waitForFunction(() => document.querySelector('.empty-desc')?.textContent.includes('Northwind'));
    await expect.poll(registrations).toBe(before + 1);
    expect(await page.evaluate(() => localStorage.getItem('nm_org'))).toBe('w-3');

    await page.click('.sb-account');
    await fadedIn(page, '.acct-panel');
    await page.click('[data-act="create"]');
    await fadedIn(page, '.ws-create-backdrop');
    await page.fill('#ws-create-name', '  Riverside Clinic  ');
    await page.focus('#ws-create-name');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => localStorage.getItem('nm_org') === 'w-new');
    expect(native.callsOf('create_workspace').map((args) => args.name)).toEqual(['Riverside Clinic']);
    expect(native.callsOf('open_external')[0].url)
      .toBe('http://127.0.0.1:9/api/auth/handoff?t=jwt-1&ws=w-new&next=app&locale=ko');

    await page.waitForSelector('.shell .sb-row');
    await page.click('.sb-account');
    await fadedIn(page, '.acct-panel');
    await page.click('[data-act="settings"]');
    await page.click('.settings-toggle-row:has(#set-autoapprove)');
    await expect.poll(() => stage.worker.received.filter((message) => message.type === 'set_auto_approve'))
      .toEqual([{ type: 'set_auto_approve', value: true, orgId: 'w-new' }]);
    await page.keyboard.press('Escape');

    await page.click('.sb-account');
    await fadedIn(page, '.acct-panel');
    await page.click('[data-act="logout"]');
    await page.waitForSelector('.login');
    const kept = await page.evaluate(() => Object.keys(localStorage).sort());
    expect(kept).toEqual(['nm_lang', 'nm_set_autoApprove', 'nm_set_autonomous', 'nm_set_font']);
    await context.close();
  });
});
