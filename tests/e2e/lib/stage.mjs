// What a test file's programs run on: one Xvfb display, one private session
// bus (with a keyring unless told otherwise) and the sandbox service, set up
// before the file's tests; afterwards every process the file started ends
// and the programs' homes go.
import { after, before } from 'node:test';
import { App, removeHomes } from './app.mjs';
import { startDisplay, startSessionBus } from './display.mjs';
import { stopAll } from './processes.mjs';
import { startSandbox } from './sandbox.mjs';

export function useStage({ keyring = true } = {}) {
  let display;
  let bus;
  before(async () => {
    display = await startDisplay();
    bus = await startSessionBus({ keyring });
    await startSandbox();
  });
  after(async () => {
    await stopAll();
    removeHomes();
  });
  return {
    // A program on this stage; `options` as App takes them (home, account…).
    app: (options = {}) => new App({ display: display.name, bus: bus.address, ...options }),
  };
}
