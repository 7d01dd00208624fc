// What the desktop asks for, light or dark: asked of the native side once at
// start, and told by it on every change. No DOM here.
import { invoke, onNativeEvent } from '../platform/bridge.js';

const SCHEMES = ['light', 'dark'];

/**
 * Keeps the store's `systemColorScheme` to the desktop's. The listener is in
 * place before the question is asked, and an answer that arrives after a
 * change was announced is older than the change and is dropped, so neither
 * order loses the latest scheme. Without a native side (a plain browser) the
 * answer is a refusal and `fallback` stands. Returns `ready`, settled once
 * the scheme is known, and `stop`.
 */
export function followSystemColorScheme(store, fallback = 'light') {
  let announced = false;
  const stop = onNativeEvent((name, data) => {
    if (name !== 'color-scheme' || !SCHEMES.includes(data.scheme)) return;
    announced = true;
    store.update({ systemColorScheme: data.scheme });
  });
  const ready = invoke('get_color_scheme').then(
    (scheme) => {
      if (!announced) store.update({ systemColorScheme: SCHEMES.includes(scheme) ? scheme : fallback });
    },
    () => {
      if (!announced) store.update({ systemColorScheme: fallback });
    },
  );
  return { ready, stop };
}
