// What the scripted agent says: the step texts shown while it "works", and a
// reply that uses every construct the client's message renderer knows
// (headings, paragraphs over two lines, bold, inline code, fenced code,
// bullet and numbered items, a pipe table, a rule and a block quote), cut
// into pieces for streaming. The user's own words are quoted back so that
// escaping can be seen at work.

export const AGENT_STEPS = [
  '요청을 분석하는 중…',
  'Searching the workspace documents…',
  'Drafting the answer…',
];

export function replyText(userText) {
  const firstLine = String(userText ?? '').split('\n')[0];
  return `## Answer

> ${firstLine}

Here is what I found for **your request**, with the details in \`inline code\`
where they matter, such as \`a < b && c > d\`.

### Steps

1. Read the **workspace** settings
2. Compare the \`launcher\` versions
3. Report back

- Bullet with **bold** text
* Another item using \`code\`

\`\`\`js
// Fenced code keeps <tags> and **stars** as they are.
const total = items.reduce((sum, item) => sum + item.price, 0);
\`\`\`

| Name | Status | Version |
|:-----|:------:|--------:|
| launcher | **online** | \`1.4.2\` |
| agent | idle | 2.0.0 |

---

#### Summary
Everything is in order.`;
}

// Cuts the text into between 20 and 60 pieces of nearly equal length. The
// cut is by code point, never inside a surrogate pair, and otherwise falls
// anywhere, also inside a marker or a table row, as a real stream does.
export function splitIntoPieces(text, wanted = 40) {
  const chars = Array.from(text);
  const count = Math.max(1, Math.min(Math.max(20, wanted), 60, chars.length));
  const pieces = [];
  for (let i = 0; i < count; i++) {
    const start = Math.floor((i * chars.length) / count);
    const end = Math.floor(((i + 1) * chars.length) / count);
    pieces.push(chars.slice(start, end).join(''));
  }
  return pieces;
}

// A short title for a new conversation, from the first message.
export function conversationTitle(userText) {
  const line = String(userText ?? '').trim().split('\n')[0];
  return line.length > 40 ? `${line.slice(0, 39)}…` : line;
}

// The next patch version, for the launcher update the agent pretends to do.
export function nextLauncherVersion(version) {
  const match = /^(\d+)\.(\d+)\.(\d+)/.exec(version ?? '');
  if (!match) return '1.0.0';
  return `${match[1]}.${match[2]}.${Number(match[3]) + 1}`;
}
