import { describe, expect, it, vi } from 'vitest';
import { createStore } from '../../../src/state/store.js';
import { currentWorkspace, initialState, workspaceDisplayName } from '../../../src/state/page-state.js';
import {
  noMessages,
  shownMessages,
  withInterruptedReply,
  withMessage,
  withStreamDone,
  withStreamPiece,
} from '../../../src/state/message-rules.js';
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
  // Applies rule calls in turn: [rule, ...arguments after the state].
  const run = (steps) =>
    steps.reduce((state, [rule, ...args]) => ({ ...state, ...rule(state, ...args) }), { ...START });
  const shown = (state) => shownMessages(state).map((message) => [message.streamId, message.text, Boolean(message.done)]);
  const send = (state, text) => withMessage(state, 'user', text);

  it.each([
    {
      name: 'grow the reply being streamed',
      steps: [[withStreamPiece, 's1', 'Hel'], [withStreamPiece, 's1', 'lo']],
      messages: [],
      streaming: ['s1', 'Hello', false],
    },
    {
      name: 'settle the reply once, when it ends',
      steps: [[withStreamPiece, 's1', 'Hel'], [withStreamPiece, 's1', 'lo'], [withStreamDone, 's1'], [withStreamDone, 's1']],
      messages: [['s1', 'Hello', true]],
      streaming: null,
    },
    {
      name: 'grow their reply where it stands once a message followed it',
      steps: [[withStreamPiece, 's1', 'Hel'], [send, 'between'], [withStreamPiece, 's1', 'lo'], [withStreamDone, 's1']],
      messages: [['s1', 'Hello', true], [undefined, 'between', false]],
      streaming: null,
    },
    {
      name: 'of a new stream settle the one before and start another',
      steps: [[withStreamPiece, 's1', 'a'], [withStreamPiece, 's2', 'x'], [withStreamPiece, 's1', 'b']],
      messages: [['s1', 'ab', false]],
      streaming: ['s2', 'x', false],
    },
    {
      name: 'of a stream whose message was cleared away are dropped',
      steps: [[withStreamPiece, 's1', 'a'], [noMessages], [withStreamPiece, 's1', 'b']],
      messages: [],
      streaming: null,
    },
    {
      name: 'of a reply cut off by a lost connection leave it settled and marked',
      steps: [[withStreamPiece, 's1', 'half'], [withInterruptedReply], [withInterruptedReply]],
      messages: [['s1', 'half', false]],
      streaming: null,
    },
  ])('$name', ({ steps, messages, streaming }) => {
    const state = run(steps);
    expect(shown({ ...state, streaming: null })).toEqual(messages);
    expect(state.streaming === null ? null : shown({ messages: [], streaming: state.streaming })[0]).toEqual(streaming);
  });

  it('leave the settled messages as they were, so a piece costs the same however long the chat', () => {
    const before = run([[send, 'question'], [withStreamPiece, 's1', 'a']]);
    const after = { ...before, ...withStreamPiece(before, 's1', 'b') };
    expect(after.messages).toBe(before.messages);
    expect(after.streaming).toMatchObject({ text: 'ab', piece: 'b', pieces: 2 });
  });

  it('mark a reply cut off by a lost connection', () => {
    const state = run([[withStreamPiece, 's1', 'half'], [withInterruptedReply]]);
    expect(state.messages.at(-1)).toMatchObject({ streamId: 's1', interrupted: true });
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
