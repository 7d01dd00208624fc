import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { session } from '../src/state.js';
import { translate } from '../src/i18n.js';
import { renderChatShell } from '../src/chat.js';
import { handoffUrl, openAccountPanel, signOut } from '../src/account-panel.js';
import { openCreateWorkspaceDialog } from '../src/create-workspace.js';
import { openSocket } from './view-support/socket.js';
import { deferred, settle } from './view-support/native-stand-in.js';
import { $, $$, pressKey } from './view-support/page.js';
import { endViewTest, startViewTest } from './view-support/view-test.js';

let native;

beforeEach(() => {
  native = startViewTest();
  native.on('get_worker_token', () => 'token-new');
  Object.assign(session, {
    jwt: 'jwt-1',
    orgId: 'w-1',
    socket: openSocket(),
    workspaces: [{ id: 'w-1', name: 'One', role: 'owner' }],
  });
  renderChatShell();
  vi.useFakeTimers();
  openAccountPanel();
  vi.advanceTimersToNextFrame();
  $('[data-act="create"]').click();
  vi.advanceTimersToNextFrame();
  vi.useRealTimers();
});

afterEach(() => {
  endViewTest(native);
});

function typeName(text) {
  $('#ws-create-name').value = text;
}

describe('creation dialog', () => {
  it('opens over the panel, focused, once', () => {
    expect($('.ws-create-backdrop').classList.contains('show')).toBe(true);
    expect(document.activeElement).toBe($('#ws-create-name'));
    expect($('.ws-create').getAttribute('aria-label')).toBe(translate('wsCreateDialogLabel'));
    openCreateWorkspaceDialog();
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
    expect(native.callsOf('open_external')).toEqual([{ url: handoffUrl('w-2') }]);
    expect(native.callsOf('get_worker_token')).toEqual([{ jwt: 'jwt-1', orgId: 'w-2' }]);
    expect(session.orgId).toBe('w-2');
    expect(session.wsName).toBe('Two');
    expect(session.workspaces.map((workspace) => workspace.id)).toEqual(['w-1', 'w-2']);
  });

  it('keeps the old list when the refresh fails and names the workspace "nomari"', async () => {
    native.on('create_workspace', () => 'w-2');
    native.on('get_account', () => { throw 'offline'; });
    typeName('Two');
    $('#ws-create-submit').click();
    await settle();
    await settle();
    expect(session.workspaces.map((workspace) => workspace.id)).toEqual(['w-1']);
    expect(session.orgId).toBe('w-2');
    expect(session.wsName).toBe('nomari');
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
    expect(session.orgId).toBe('w-1');
  });

  it('closes itself and the panel with one Escape; a backdrop click closes only itself', () => {
    $('.ws-create').click();
    expect($('.ws-create-backdrop')).not.toBeNull();
    $('.ws-create-backdrop').click();
    expect($('.ws-create-backdrop')).toBeNull();
    expect($('.acct-backdrop').classList.contains('show')).toBe(true);
    openCreateWorkspaceDialog();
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
    signOut();
    created.resolve('w-9');
    await settle();
    expect(native.callsOf('get_account')).toEqual([]);
    expect(native.callsOf('open_external')).toEqual([]);
    expect(native.callsOf('get_worker_token')).toEqual([]);
    expect(session.workspaces).toEqual([]);
  });
});
