// The one-shot resume point of the update's restart: the account, workspace
// and conversation on screen when the page asked for the restart, kept in
// web storage for the next start to take (read and remove). Whether it
// still applies is the page's to judge; here it is only given its shape.

const RESUME_POINT_KEY = 'nm_resume';
const MAX_STORED_LENGTH = 8192;

export function storeResumePoint({ account, workspace, conversationId }, savedAt = Date.now()) {
  try {
    localStorage.setItem(RESUME_POINT_KEY, JSON.stringify({ account, workspace, conversationId, savedAt }));
  } catch {
    // Without it the next start is an ordinary one.
  }
}

export function forgetResumePoint() {
  try {
    localStorage.removeItem(RESUME_POINT_KEY);
  } catch {
    // Nothing left to take, then.
  }
}

/** Takes the resume point out of storage: `{ account, workspace, conversationId, savedAt }`, or null for none or a damaged one. */
export function takeResumePoint() {
  let text;
  try {
    text = localStorage.getItem(RESUME_POINT_KEY);
  } catch {
    return null;
  }
  forgetResumePoint();
  if (typeof text !== 'string' || text.length > MAX_STORED_LENGTH) return null;
  let point;
  try {
    point = JSON.parse(text);
  } catch {
    return null;
  }
  if (point === null || typeof point !== 'object' || Array.isArray(point)) return null;
  const { account, workspace, conversationId, savedAt } = point;
  const strings = [account, workspace, conversationId].every((part) => typeof part === 'string');
  if (!strings || workspace === '' || typeof savedAt !== 'number' || !Number.isFinite(savedAt)) return null;
  return { account, workspace, conversationId, savedAt };
}
