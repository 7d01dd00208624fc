// What a worker token refused while connecting again means for the page.
// An `unauthorized` refusal ends the session. Otherwise the service is asked
// for the account, which it answers whenever it can be reached: a token
// refused by a service that answers is a refusal of the workspace, anything
// else a service out of reach for now.
import { invoke } from '../../platform/bridge.js';
import { forgetSessionToken } from '../../platform/session-token.js';
import { showScreen } from '../../state/page-state.js';
import { translator } from '../../text/i18n.js';

// The service's refusal of a session token it no longer accepts.
const UNAUTHORIZED = 'unauthorized';

export const endsSession = (text) => text === UNAUTHORIZED;

/** Whether the service answers the account request for this session token. */
export function serviceReachable(jwt) {
  return invoke('get_account', { jwt }).then(
    () => true,
    () => false,
  );
}

/** The session is gone: the sign-in screen, as a failed restore shows it. */
export async function endSession(store, worker) {
  worker.drop();
  await forgetSessionToken();
  store.update(showScreen('signin'));
}

/** A refusal for the workspace ends as a failed switch to it does. */
export function refuseWorkspace(store, worker, text) {
  worker.drop();
  const t = translator(store.state.language);
  store.update({ ...showScreen('signin'), signInBusy: false, signInMessage: `${t('errSwitchWs')} (${text})` });
}
