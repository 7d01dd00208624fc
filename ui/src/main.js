// Temporary page that proves the bridge; replaced by the real boot sequence.
import { invoke } from './bridge.js';

const app = document.getElementById('app');
app.textContent = 'nomari';
invoke('open_external').then(
  (value) => { document.title = `bridge:resolved:${JSON.stringify(value)}`; },
  (error) => { document.title = `bridge:rejected:${typeof error}:${error}`; },
);
