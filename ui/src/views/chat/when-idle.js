// Work that can wait runs in the page's idle time; where the engine has no
// idle callbacks, in a task after the ones already queued.
export function whenIdle(callback) {
  if (typeof globalThis.requestIdleCallback === 'function') globalThis.requestIdleCallback(callback, { timeout: 2000 });
  else setTimeout(() => callback(null), 0);
}
