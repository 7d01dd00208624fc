import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { textFor } from '../../../src/text/i18n.js';
import { handoffUrl } from '../../../src/actions/account/workspace-pages.js';
import { deferred, settle } from '../../support/native-stand-in.js';
import { $, $$, endTestPage, pressKey, startChatPage } from '../../support/page.js';

let page;
let native;
const translate = (key, values) => textFor('en', key, values);
const state = () => page.store.state;

// The dialog opened from the account panel of a signed-in page.
beforeEach(() => {
  page = startChatPage(
    { jwt: 'jwt-1', orgId: 'w-1', workspaces: [{ id: 'w-1', name: 'One', role: 'owner' }] },
    { storage: { nm_lang: 'en' } },
  );
  native = page.native;
  native.on('get_worker_token', () => 'token-new');
  vi.useFakeTimers();
  page.actions.openAccountPanel();
  vi.advanceTimersToNextFrame();
  $('[data-act="create"]').click();
  vi.advanceTimersToNextFrame();
  vi.useRealTimers();
});

afterEach(() => endTestPage());

function typeName(text) {
  $('#ws-create-name').value = text;
}

describe('creation dialog', () => {
  it('opens over the panel, focused, once', () => {
    expect($('.ws-create-backdrop').classList.contains('show')).toBe(true);
    expect(document.activeElement).toBe($('#ws-create-name'));
    expect($('.ws-create').getAttribute('aria-label')).toBe(translate('wsCreateDialogLabel'));
    page.actions.openCreateWorkspace();
    expect($$('.ws-create-backdrop')).toHaveLength(1);
    expect($('.acct-backdrop')).not.toBeNull();
  });

  it('does nothing for a blank name', async () => {
    typeName('   ');
    $('#ws-create-submit').click();
    await settle();
    expect(native.callsOf('create_workspace')).toEqual([]);
    expect($('#ws-create-submit').disabled).toBe(false);
    expect($('#ws-create-err').textContent).toBe('');
  });

  it('creates once for two quick Enters, with the trimmed name', async () => {
    const created = deferred();
    native.on('create_workspace', () => created.promise);
    typeName('  New team  ');
    const first = pressKey($('#ws-create-name'), 'Enter');
    pressKey($('#ws-create-name'), 'Enter');
    expect(first.defaultPrevented).toBe(true);
    expect($('#ws-create-submit').disabled).toBe(true);
    expect($('#ws-create-submit').textContent).toBe(translate('creatingEllipsis'));
    await settle();
    expect(native.callsOf('create_workspace')).toEqual([{ jwt: 'jwt-1', name: 'New team' }]);
    created.resolve('w-2');
  });

  it('refreshes the account, opens the handoff page and switches to the new workspace', async () => {
    native.on('create_workspace', () => 'w-2');
    native.on('get_account', () => ({
      workspaces: [
        { id: 'w-1', name: 'One', role: 'owner' },
        { id: 'w-2', name: 'Two의 팀', role: 'owner' },
      ],
    }));
    typeName('Two');
    $('#ws-create-submit').click();
    await settle();
    await settle();
    expect($('.ws-create-backdrop')).toBeNull();
    expect($('.acct-backdrop')?.classList.contains('show') ?? false).toBe(false);
    expect(native.callsOf('open_external')).toEqual([{ url: handoffUrl('jwt-1', 'w-2') }]);
    expect(native.callsOf('get_worker_token')).toEqual([{ jwt: 'jwt-1', orgId: 'w-2' }]);
    expect(state().orgId).toBe('w-2');
    expect(state().wsName).toBe('Two');
    expect(state().workspaces.map((workspace) => workspace.id)).toEqual(['w-1', 'w-2']);
  });

  it('keeps the old list when the refresh fails and names the workspace "nomari"', async () => {
    native.on('create_workspace', () => 'w-2');
    native.on('get_account', () => { throw 'offline'; });
    typeName('Two');
    $('#ws-create-submit').click();
    await settle();
    await settle();
    expect(state().workspaces.map((workspace) => workspace.id)).toEqual(['w-1']);
    expect(state().orgId).toBe('w-2');
    expect(state().wsName).toBe('nomari');
  });

  it('restores the button and keeps the name when the creation fails', async () => {
    native.on('create_workspace', () => { throw 'name taken'; });
    typeName('Dup');
    $('#ws-create-submit').click();
    await settle();
    expect($('#ws-create-submit').disabled).toBe(false);
    expect($('#ws-create-submit').textContent).toBe(translate('wsCreateSubmit'));
    expect($('#ws-create-err').textContent).toBe(translate('errCreateWs'));
    expect($('#ws-create-name').value).toBe('Dup');
    expect(state().orgId).toBe('w-1');
  });

  it('closes itself and the panel with one Escape; a backdrop click closes only itself', () => {
    $('.ws-create').click();
    expect($('.ws-create-backdrop')).not.toBeNull();
    $('.ws-create-backdrop').click();
    expect($('.ws-create-backdrop')).toBeNull();
    expect($('.acct-backdrop').classList.contains('show')).toBe(true);
    page.actions.openCreateWorkspace();
    pressKey(document, 'Escape');
    expect($('.ws-create-backdrop')).toBeNull();
    expect($('.acct-backdrop').classList.contains('show')).toBe(false);
  });

  it('lets a creation that ends after sign-out touch nothing', async () => {
    const created = deferred();
    native.on('create_workspace', () => created.promise);
    typeName('Late');
    $('#ws-create-submit').click();
    await settle();
    page.actions.signOut();
    created.resolve('w-9');
    await settle();
    expect(native.callsOf('get_account')).toEqual([]);
    expect(native.callsOf('open_external')).toEqual([]);
    expect(native.callsOf('get_worker_token')).toEqual([]);
    expect(state().workspaces).toEqual([]);
  });
});
