// The unit test files share one jsdom per worker (see vite.config.js), so
// anything a file leaves running would act in the files after it: a page's
// timers calling the native side, or its listeners on the window and the
// document answering another file's events. Each file's are ended with it.
// Only what the tests start is tracked: listeners that modules add as they
// load belong to modules that later files use again.
import { afterAll, beforeAll } from 'vitest';

// Each way to start a timer, and the way to end what it started.
const TIMERS = [
  ['setTimeout', 'clearTimeout'],
  ['setInterval', 'clearInterval'],
  ['requestAnimationFrame', 'cancelAnimationFrame'],
];

let originalAddEventListener = null;
const listeners = [];
const originalStarts = new Map();
const started = [];

beforeAll(() => {
  // Files that declare the node environment have no document to share.
  if (typeof document === 'undefined') return;
  originalAddEventListener = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function tracked(type, listener, options) {
    if (this === window || this === document) listeners.push([this, type, listener, options]);
    return originalAddEventListener.call(this, type, listener, options);
  };
  for (const [start, end] of TIMERS) {
    const original = globalThis[start];
    originalStarts.set(start, original);
    globalThis[start] = function tracked(...args) {
      const handle = original.apply(this, args);
      started.push([end, handle]);
      return handle;
    };
  }
});

afterAll(() => {
  if (originalAddEventListener === null) return;
  EventTarget.prototype.addEventListener = originalAddEventListener;
  for (const [start, original] of originalStarts) globalThis[start] = original;
  for (const [target, type, listener, options] of listeners.splice(0)) target.removeEventListener(type, listener, options);
  for (const [end, handle] of started.splice(0)) globalThis[end](handle);
});
