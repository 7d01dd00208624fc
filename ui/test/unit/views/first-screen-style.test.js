import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { firstScreenStyled } from '../../../src/views/first-screen-style.js';

// The test document's links are never fetched: each stays pending until the
// test fires its load or error event.
function pendingStyleSheet() {
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = '/assets/index.css';
  document.head.append(link);
  return link;
}

function settledFlag(promise) {
  const flag = { settled: false };
  promise.then(() => { flag.settled = true; });
  return flag;
}

describe('firstScreenStyled', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    document.head.innerHTML = '';
  });

  it('resolves at once when no style sheet is pending', async () => {
    const styled = settledFlag(firstScreenStyled());
    await vi.advanceTimersByTimeAsync(0);
    expect(styled.settled).toBe(true);
  });

  it.each(['load', 'error'])('waits for a pending style sheet until its %s event', async (event) => {
    const link = pendingStyleSheet();
    const styled = settledFlag(firstScreenStyled());
    await vi.advanceTimersByTimeAsync(500);
    expect(styled.settled).toBe(false);
    link.dispatchEvent(new Event(event));
    await vi.advanceTimersByTimeAsync(0);
    expect(styled.settled).toBe(true);
  });

  it('stops waiting for a style sheet that never arrives after a second', async () => {
    pendingStyleSheet();
    const styled = settledFlag(firstScreenStyled());
    await vi.advanceTimersByTimeAsync(999);
    expect(styled.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(styled.settled).toBe(true);
  });

  it.each([
    ['its answer', (answer) => answer.resolve()],
    ['its failure', (answer) => answer.reject(new Error('no native side'))],
  ])('waits for what else the first screen needs (the desktop style) until %s', async (_, release) => {
    let answer;
    const desktopStyle = new Promise((resolve, reject) => { answer = { resolve, reject }; });
    const styled = settledFlag(firstScreenStyled(document.documentElement, [desktopStyle]));
    await vi.advanceTimersByTimeAsync(500);
    expect(styled.settled).toBe(false);
    release(answer);
    await vi.advanceTimersByTimeAsync(0);
    expect(styled.settled).toBe(true);
  });

  it('stops waiting for a desktop style that never comes after a second', async () => {
    const styled = settledFlag(firstScreenStyled(document.documentElement, [new Promise(() => {})]));
    await vi.advanceTimersByTimeAsync(999);
    expect(styled.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(styled.settled).toBe(true);
  });
});
