// The unit test files share one jsdom per worker (see vite.config.js), so
// anything a file leaves running would act in the files after it: a page's
// timers calling the native side, or its listeners on the window and the
// document answering another file's events. Each file's are ended with it.
// Only what the tests start is tracked: listeners that modules add as they
// load belong to modules that later files use again.
import { afterAll, beforeAll } from 'vitest';

const listeners = [];
const timeouts = new Set();
const intervals = new Set();
const frames = new Set();
const originals = {};

function track(name, handles) {
  const original = globalThis[name];
  originals[name] = original;
  globalThis[name] = function tracked(...args) {
    const handle = original.apply(this, args);
    handles.add(handle);
    return handle;
  };
}

beforeAll(() => {
  // Files that declare the node environment have no document to share.
  if (typeof document === 'undefined') return;
  originals.addEventListener = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function tracked(type, listener, options) {
    if (this === window || this === document) listeners.push([this, type, listener, options]);
    return originals.addEventListener.call(this, type, listener, options);
  };
  track('setTimeout', timeouts);
  track('setInterval', intervals);
  track('requestAnimationFrame', frames);
});

afterAll(() => {
  if (!originals.addEventListener) return;
  EventTarget.prototype.addEventListener = originals.addEventListener;
  for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) globalThis[name] = originals[name];
  for (const [target, type, listener, options] of listeners.splice(0)) target.removeEventListener(type, listener, options);
  for (const handle of timeouts) clearTimeout(handle);
  for (const handle of intervals) clearInterval(handle);
  for (const handle of frames) cancelAnimationFrame(handle);
  timeouts.clear();
  intervals.clear();
  frames.clear();
});
