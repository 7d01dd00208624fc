// Signs that a worker connection which still looks open is dead. The worker
// protocol has no ping, so the page goes by what it can see: a chat message
// that no frame at all follows within a bound (the worker always answers
// one, with its conversation, a step or a reply), and data the browser
// cannot get out (`bufferedAmount` not going down). Timers run only while
// there is something to wait for, so an idle connection costs nothing.
// Timers only; no DOM, no store.

/** How long a chat message may go without any frame after it. */
export const ANSWER_BOUND_MS = 20_000;

/** How long data may wait in the browser's send buffer without any of it going out. */
export const DRAIN_BOUND_MS = 10_000;

const encoder = new TextEncoder();

/** The bytes a text frame adds to `bufferedAmount`. */
export const frameBytes = (text) => encoder.encode(text).length;

/**
 * Watches one socket; calls `onDead` once when it shows a sign of being
 * dead. Tell it of each frame sent (`sent`) and each frame received
 * (`heard`); `stop` ends the watch.
 */
export function watchLiveness(socket, onDead, { answerBoundMs = ANSWER_BOUND_MS, drainBoundMs = DRAIN_BOUND_MS } = {}) {
  let answerTimer = null;
  let drainTimer = null;
  // Bytes queued since the drain check began; what went out is what was
  // buffered then, plus these, minus what is buffered now.
  let queuedSinceCheck = 0;
  let stopped = false;

  const buffered = () => (Number.isFinite(socket.bufferedAmount) ? socket.bufferedAmount : 0);

  function stop() {
    stopped = true;
    clearTimeout(answerTimer);
    clearTimeout(drainTimer);
    answerTimer = null;
    drainTimer = null;
  }

  function dead() {
    if (stopped) return;
    stop();
    onDead();
  }

  function startDrainCheck() {
    const bufferedAtStart = buffered();
    queuedSinceCheck = 0;
    drainTimer = setTimeout(() => {
      drainTimer = null;
      const now = buffered();
      if (bufferedAtStart + queuedSinceCheck - now <= 0) dead();
      else if (now > 0) startDrainCheck();
    }, drainBoundMs);
  }

  return {
    /** A frame of `bytes` went out; `awaitsAnswer` when it is one the worker always answers. */
    sent(bytes, awaitsAnswer) {
      if (stopped) return;
      if (awaitsAnswer && answerTimer === null) answerTimer = setTimeout(dead, answerBoundMs);
      if (drainTimer !== null) queuedSinceCheck += bytes;
      else if (buffered() > 0) startDrainCheck();
    },
    /** A frame arrived: the worker is there, and has answered whatever was waiting. */
    heard() {
      clearTimeout(answerTimer);
      answerTimer = null;
    },
    stop,
  };
}
