// The desktop's style, end to end: a stand-in settings portal on the
// program's session bus says light, then dark; the window's menu bar and the
// page follow it, and a Light chosen on the settings page holds against a
// dark desktop until System is chosen again.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { brandBlueRows, menuBarIsDark, showsChatView, showsSettingsPage } from './lib/pixels.mjs';
import { startSettingsPortal } from './lib/settings-portal.mjs';
import { User } from './lib/user.mjs';
import { useStage } from './lib/stage.mjs';

const stage = useStage();

let portal;
let app;
let user;
after(() => portal?.stop());

// The style buttons' columns on the settings page at scale 1 (System, Light,
// Dark); their row is found on screen, since it lies below the fold.
const STYLE_COLUMNS = { system: 317, light: 520, dark: 722 };
let styleRow;

const chatView = (scheme) => (file) => showsChatView(file, { tolerance: 12, scheme });
const settingsPage = (scheme) => (file) => showsSettingsPage(file, { scheme });

test('signed in on a light desktop: the chat view and the menu bar are light', async () => {
  app = stage.app();
  portal = await startSettingsPortal(app.env.DBUS_SESSION_BUS_ADDRESS, 'light');
  await app.launch();
  user = new User(app);
  await user.waitForSignInScreen('scheme-01-sign-in');
  await user.pressGoogleButton();
  const file = await user.waitForChatView('scheme-02-light-chat');
  assert.equal(await menuBarIsDark(file), false);
});

test('the desktop turns dark: the settings page and the menu bar follow', async () => {
  await user.openAccountPanel({ manager: true, launcher: true, otherWorkspaces: 1 });
  await user.pickInAccountPanel('settings');
  // The style buttons lie below the fold: scroll the page to its end.
  await app.xdotool('mousemove', '--window', app.window, '520', '400', 'click', '--repeat', '10', '--delay', '30', '5');
  // Off the language rows, whose hover would colour the card the tests read.
  await app.xdotool('mousemove', '--window', app.window, '100', '600');
  const scrolled = await app.steadyScreenshot('scheme-03-light-settings');
  // Only a pressed button is blue, and in the first column only System can be.
  [styleRow] = await brandBlueRows(scrolled, STYLE_COLUMNS.system);
  assert.ok(styleRow, 'the System button, pressed, in the style row');

  await portal.change('dark');
  const file = await user.waitUntilShown(settingsPage('dark'), 'the settings page in the dark style');
  assert.equal(await menuBarIsDark(file), true);
  await app.steadyScreenshot('scheme-04-dark-settings');
});

test('Light on the settings page holds against the dark desktop; System follows it again', async () => {
  await app.click(STYLE_COLUMNS.light, styleRow);
  await user.waitUntilShown(settingsPage('light'), 'the settings page in the light style');
  // The desktop goes light and then dark again: the menu bar follows each
  // change, which shows that the page heard them too, and stays light.
  await portal.change('light');
  await user.waitUntilShown(async (file) => !(await menuBarIsDark(file)), 'a light menu bar');
  await portal.change('dark');
  const file = await user.waitUntilShown((shot) => menuBarIsDark(shot), 'a dark menu bar');
  assert.ok(await showsSettingsPage(file, { scheme: 'light' }), 'the page stays light on a dark desktop');
  await app.steadyScreenshot('scheme-05-light-on-dark-desktop');

  await app.click(STYLE_COLUMNS.system, styleRow);
  await user.waitUntilShown(settingsPage('dark'), 'the settings page back in the dark style');
  await app.key('Escape');
  await user.waitUntilShown(chatView('dark'), 'the dark chat view');
  await app.steadyScreenshot('scheme-06-dark-chat');
});
