import { afterEach, beforeEach, expect, it } from 'vitest';
import { forgetSessionToken, loadSessionToken, saveSessionToken } from '../../../src/platform/session-token.js';
import { deferred, installNativeStandIn, settle } from '../../support/native-stand-in.js';

let native;

beforeEach(() => {
  localStorage.clear();
  native = installNativeStandIn();
});

afterEach(() => native.uninstall());

it('a sign-in right after a sign-out is stored after the removal, not before', async () => {
  native.tokenStore.token = 'old';
  const removal = deferred();
  native.on('session_token_delete', async () => {
    await removal.promise;
    native.tokenStore.token = null;
    return null;
  });

  const forgetting = forgetSessionToken();
  const saving = saveSessionToken('new');
  await settle();
  // The native side runs commands in parallel: the write must wait.
  expect(native.commandNames()).toEqual(['session_token_delete']);
  removal.resolve();
  await Promise.all([forgetting, saving]);
  expect(native.commandNames()).toEqual(['session_token_delete', 'session_token_set']);
  expect(native.tokenStore.token).toBe('new');
});

it('a refused operation does not hold up the next one', async () => {
  native.tokenStore.available = false;
  await forgetSessionToken();
  native.tokenStore.available = true;
  await saveSessionToken('new');
  expect(native.tokenStore.token).toBe('new');
});

it('a token an earlier version left in web storage moves into the store, and stays put without one', async () => {
  localStorage.setItem('nm_jwt', 'legacy');
  native.tokenStore.available = false;
  expect(await loadSessionToken()).toBe('legacy');
  expect(localStorage.getItem('nm_jwt')).toBe('legacy');

  native.tokenStore.available = true;
  expect(await loadSessionToken()).toBe('legacy');
  expect(native.tokenStore.token).toBe('legacy');
  expect(localStorage.getItem('nm_jwt')).toBeNull();
});
