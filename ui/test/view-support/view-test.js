// The start and end every view test that may open a worker connection
// shares: a fresh page, recorded sockets and the native side standing in.
import { vi } from 'vitest';
import { ViewSocket } from './socket.js';
import { installNativeStandIn } from './native-stand-in.js';
import { resetPage } from './page.js';

/** Returns the native stand-in, already answering `open_external`. */
export function startViewTest() {
  resetPage();
  ViewSocket.instances.length = 0;
  vi.stubGlobal('WebSocket', ViewSocket);
  const native = installNativeStandIn();
  native.on('open_external', () => null);
  return native;
}

export function endViewTest(native) {
  native.uninstall();
  vi.unstubAllGlobals();
}
