// Who is signed in, as the sidebar and the account panel show it. Pure
// functions of the user record and the fallback text, so both views agree.

/** The e-mail address, else the name, else the fallback; trimmed. */
export function identityLine(user, fallback) {
  const email = user?.email ?? '';
  const name = user?.name ?? '';
  const chosen = email !== '' ? email : name !== '' ? name : fallback;
  return chosen.trim();
}

/** The first character of the identity line, upper-cased. */
export function avatarLetter(identity) {
  const first = Array.from(identity)[0] ?? '';
  return first.toUpperCase();
}

/** The user's name when there is one, else the identity line. */
export function nameLine(user, identity) {
  const name = user?.name ?? '';
  return name !== '' ? name : identity;
}
