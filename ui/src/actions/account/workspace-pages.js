// The service's web pages for a workspace, opened in the system browser.
import { invoke } from '../../platform/bridge.js';
import { SERVICE_ORIGIN } from '../../platform/build-settings.js';

export function billingUrl(jwt, id) {
  return `${SERVICE_ORIGIN}/ko/billing?org=${encodeURIComponent(id)}&t=${encodeURIComponent(jwt)}`;
}

export function handoffUrl(jwt, id) {
  return `${SERVICE_ORIGIN}/api/auth/handoff?t=${encodeURIComponent(jwt)}&ws=${encodeURIComponent(id)}&next=app&locale=ko`;
}

/** Opens a link in the system browser; a failure is not the user's concern. */
export function openInBrowser(url) {
  invoke('open_external', { url }).catch(() => {});
}
