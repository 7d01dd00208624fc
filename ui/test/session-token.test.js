import { beforeEach, expect, it, vi } from 'vitest';
import { createStandInBridge, settle } from './support/stand-in-bridge.js';
import { standInTokenStore } from './support/token-store.js';

let bridge;
vi.mock('../src/bridge.js', () => ({ invoke: (...args) => bridge.invoke(...args) }));

const { forgetSessionToken, saveSessionToken } = await import('../src/session-token.js');

beforeEach(() => {
  bridge = createStandInBridge();
  localStorage.clear();
});

it('a sign-in right after a sign-out is stored after the removal, not before', async () => {
  const tokenStore = standInTokenStore({ token: 'old' });
  Object.assign(bridge.handlers, tokenStore.handlers);
  let finishDelete;
  bridge.handlers.session_token_delete = () => new Promise((resolve) => {
    finishDelete = () => resolve(tokenStore.handlers.session_token_delete());
  });

  const forgetting = forgetSessionToken();
  const saving = saveSessionToken('new');
  await settle();
  // The native side runs commands in parallel: the write must wait.
  expect(bridge.commandNames()).toEqual(['session_token_delete']);
  finishDelete();
  await Promise.all([forgetting, saving]);
  expect(bridge.commandNames()).toEqual(['session_token_delete', 'session_token_set']);
  expect(tokenStore.token).toBe('new');
});

it('a refused operation does not hold up the next one', async () => {
  const tokenStore = standInTokenStore({ available: false });
  Object.assign(bridge.handlers, tokenStore.handlers);
  await forgetSessionToken();
  tokenStore.available = true;
  await saveSessionToken('new');
  expect(tokenStore.token).toBe('new');
});
