// The page's bridge client together with the relay the native side injects:
// the relay's source runs here against a stand-in message handler, so the
// whole JavaScript half of a call is the real code.
import { beforeAll, describe, expect, it } from 'vitest';
import RELAY_SOURCE from '../../../../src/platform/linux/bridge_relay.js?raw';
import { invoke } from '../../../src/platform/bridge.js';

// What the native handler does with each message, by command name.
const handlerAnswers = {
  object: () => Promise.resolve('{"orgId":"w1","n":[1,2]}'),
  nothing: () => Promise.resolve('null'),
  broken: () => Promise.resolve('{not json'),
  refused: () => Promise.reject(new Error('서비스에 연결할 수 없습니다')),
  refusedText: () => Promise.reject('plain refusal'),
};
const posted = [];

beforeAll(() => {
  window.webkit = {
    messageHandlers: {
      nomari: {
        postMessage(text) {
          const message = JSON.parse(text);
          posted.push(message);
          return handlerAnswers[message.cmd]();
        },
      },
    },
  };
  new Function(RELAY_SOURCE)();
});

async function outcome(promise) {
  try {
    return { resolved: await promise };
  } catch (rejection) {
    return { rejected: rejection };
  }
}

describe('a call through the bridge', () => {
  it.each([
    ['object', { resolved: { orgId: 'w1', n: [1, 2] } }],
    ['nothing', { resolved: null }],
    ['broken', { rejected: 'invalid reply from the native side' }],
    ['refused', { rejected: '서비스에 연결할 수 없습니다' }],
    ['refusedText', { rejected: 'plain refusal' }],
  ])('%s', async (command, expected) => {
    expect(await outcome(invoke(command, { jwt: 't' }))).toEqual(expected);
  });

  it('rejects with the plain text, which has no message member', async () => {
    const { rejected } = await outcome(invoke('refused'));
    expect(typeof rejected).toBe('string');
    expect(rejected.message).toBeUndefined();
  });

  it('hands the handler the command and its arguments only', async () => {
    posted.length = 0;
    await invoke('object', { jwt: 't', orgId: 'w1' });
    expect(posted).toEqual([{ cmd: 'object', args: { jwt: 't', orgId: 'w1' } }]);
  });

  it('settles each call with its own reply, whatever the order of the answers', async () => {
    let finishSlow;
    handlerAnswers.slow = () => new Promise((resolve) => { finishSlow = () => resolve('"slow"'); });
    const slow = invoke('slow');
    const fast = invoke('object');
    expect(await fast).toEqual({ orgId: 'w1', n: [1, 2] });
    finishSlow();
    expect(await slow).toBe('slow');
  });

  it('ignores replies that are not its own or not JSON', async () => {
    const pending = invoke('object');
    for (const detail of ['not json', JSON.stringify({ id: 999999, ok: true, json: '1' }), 'null']) {
      document.dispatchEvent(new CustomEvent('nomari-bridge:reply', { detail }));
    }
    expect(await pending).toEqual({ orgId: 'w1', n: [1, 2] });
  });
});
