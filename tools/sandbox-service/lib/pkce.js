// The S256 code challenge of a PKCE verifier: SHA-256 of its ASCII bytes,
// base64url without padding.

import { createHash } from 'node:crypto';

export function s256Challenge(verifier) {
  return createHash('sha256').update(verifier, 'ascii').digest('base64url');
}

// RFC 7636: 43 to 128 characters of the unreserved set.
export function isWellFormedVerifier(verifier) {
  return typeof verifier === 'string' && /^[A-Za-z0-9\-._~]{43,128}$/.test(verifier);
}
