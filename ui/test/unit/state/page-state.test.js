import { describe, expect, it, vi } from 'vitest';
import { createStore } from '../../../src/state/store.js';
import { currentWorkspace, initialState, workspaceDisplayName } from '../../../src/state/page-state.js';
import { withStreamPiece } from '../../../src/state/message-rules.js';
import { escapeHtml } from '../../../src/text/escape-html.js';

const START = initialState({ language: 'en', fontScale: '1', sidebarCollapsed: false, agentSettings: {} });

describe('store', () => {
  it('tells each subscriber the new state and the one it saw before', () => {
    const store = createStore({ a: 1, b: 1 });
    const seen = [];
    store.subscribe((state, previous) => seen.push([previous.a, state.a]));
    store.update({ a: 2 });
    store.update((state) => ({ a: state.a + 1 }));
    expect(seen).toEqual([[1, 2], [2, 3]]);
    expect(Object.isFrozen(store.state)).toBe(true);
  });

  it('tells nobody of a change that changes nothing', () => {
    const store = createStore({ a: 1 });
    const listener = vi.fn();
    store.subscribe(listener);
    store.update({ a: 1 });
    store.update(() => null);
    expect(listener).not.toHaveBeenCalled();
  });

  it('tells a change made by a subscriber after the one it reacts to, in order, to everyone', () => {
    const store = createStore({ a: 0 });
    const first = [];
    const second = [];
    store.subscribe((state) => {
      first.push(state.a);
      if (state.a === 1) store.update({ a: 2 });
    });
    store.subscribe((state, previous) => second.push([previous.a, state.a]));
    store.update({ a: 1 });
    expect(first).toEqual([1, 2]);
    // The second subscriber never sees the state it would see after a newer one.
    expect(second).toEqual([[0, 2]]);
  });

  it('stops telling a subscriber that unsubscribed', () => {
    const store = createStore({ a: 0 });
    const listener = vi.fn();
    const unsubscribe = store.subscribe(listener);
    unsubscribe();
    store.update({ a: 1 });
    expect(listener).not.toHaveBeenCalled();
  });
});

describe('streamed pieces', () => {
  it('grow the message of their stream wherever it stands, and start one for a new stream', () => {
    let state = { ...START };
    const apply = (streamId, piece) => {
      state = { ...state, ...withStreamPiece(state, streamId, piece) };
    };
    apply('s1', 'Hel');
    state = { ...state, messages: [...state.messages, { role: 'bot', text: 'between' }] };
    apply('s1', 'lo');
    apply('s2', 'x');
    expect(state.messages.map((message) => [message.streamId, message.text])).toEqual([
      ['s1', 'Hello'], [undefined, 'between'], ['s2', 'x'],
    ]);
    expect(state.messages[0]).toMatchObject({ piece: 'lo', pieces: 2 });
  });

  it('of a stream whose message was cleared away are dropped', () => {
    let state = { ...START, ...withStreamPiece(START, 's1', 'a') };
    state = { ...state, messages: [] };
    expect(withStreamPiece(state, 's1', 'b')).toBeNull();
  });
});

describe('workspaceDisplayName', () => {
  it.each([
    ['디자인의 워크스페이스', '디자인'],
    ['디자인 의 팀', '디자인'],
    ['마케팅의회사  ', '마케팅'],
    ['개발의 조직', '개발'],
    ['  Design  ', 'Design'],
    ['의 워크스페이스', '의 워크스페이스'],
    ['팀의 팀의 팀', '팀의 팀'],
    ['디자인의 파트', '디자인의 파트'],
  ])('%j → %j', (name, expected) => {
    expect(workspaceDisplayName(name)).toBe(expected);
  });
});

describe('small helpers', () => {
  it('escapeHtml escapes double quotes but not single ones', () => {
    expect(escapeHtml(`<a href="x" title='y'>&amp;</a>`))
      .toBe(`&lt;a href=&quot;x&quot; title='y'&gt;&amp;amp;&lt;/a&gt;`);
  });

  it('currentWorkspace finds the entry of orgId', () => {
    const workspaces = [{ id: 'a' }, { id: 'b', name: 'B' }];
    expect(currentWorkspace({ workspaces, orgId: 'b' })).toEqual({ id: 'b', name: 'B' });
    expect(currentWorkspace({ workspaces, orgId: 'z' })).toBeNull();
  });
});
