// Back where the user was after the update's restart. Just before the page
// asks for the restart it keeps a resume point (account, workspace,
// conversation) and writes its drafts; the next start takes the point and,
// when it is fresh and the session restored is that account's in that
// workspace, opens that conversation once the workspace lists it. Any other
// start is an ordinary one: the last workspace, no conversation open.
import { forgetResumePoint, storeResumePoint, takeResumePoint } from '../platform/resume-point.js';
import { NO_WORKSPACE_STATE } from '../state/page-state.js';

/** How old a resume point may be: the restart follows the install at once, so an older one was left by a start that never came. */
export const RESUME_POINT_LIFETIME_MS = 5 * 60 * 1000;
// A clock set back a little between the two runs must not throw a fresh point away.
const CLOCK_SLACK_MS = 60 * 1000;

/** Keeps where the user is for the start after the restart; nothing while no workspace is on screen. */
export function rememberResumePoint(state, savedAt = Date.now()) {
  if (state.screen?.name !== 'chat' || state.jwt === '' || state.orgId === '') {
    forgetResumePoint();
    return;
  }
  storeResumePoint(
    { account: state.user.email, workspace: state.orgId, conversationId: state.currentConversationId },
    savedAt,
  );
}

/** The restart did not happen after all: the next start must be an ordinary one. */
export { forgetResumePoint };

const isFresh = (point, now) => point.savedAt <= now + CLOCK_SLACK_MS && now - point.savedAt <= RESUME_POINT_LIFETIME_MS;

/**
 * Takes the resume point left by the update's restart, if any, and follows
 * the start: `openConversation(id)` is called once, when the first chat
 * screen is the point's account and workspace and its list holds the
 * conversation. A sign-in screen, another account or workspace, a list
 * without it, or the user opening something first ends the wait. Returns
 * the function that stops waiting.
 */
export function resumeAfterUpdate(store, openConversation, { point = takeResumePoint(), now = Date.now() } = {}) {
  if (point === null || point.conversationId === '' || !isFresh(point, now)) return () => {};
  const unsubscribe = store.subscribe((state) => {
    if (state.screen?.name === 'signin') {
      unsubscribe();
      return;
    }
    if (state.screen?.name !== 'chat') return;
    if (state.user.email !== point.account || state.orgId !== point.workspace) {
      unsubscribe();
      return;
    }
    if (state.currentConversationId !== '') {
      unsubscribe();
      return;
    }
    // The first list of the workspace's conversations has come.
    if (state.conversations === NO_WORKSPACE_STATE.conversations) return;
    unsubscribe();
    if (state.conversations.some((entry) => entry?.id === point.conversationId)) openConversation(point.conversationId);
  });
  return unsubscribe;
}
