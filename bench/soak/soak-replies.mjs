// The replies both soak benchmarks stream, and how they are cut into the
// worker's chat_chunk pieces.

// Bytes in each streamed piece.
export const PIECE_BYTES = 512;

// A reply of about `replyBytes` as the agent writes them: a heading,
// paragraphs, a list and a code block, different in each reply so that no
// cache of the engine's can share them.
export function replyText(index, replyBytes = 4096) {
  const parts = [`## Reply ${index}\n\n`];
  let line = 0;
  while (parts.join('').length < replyBytes - 200) {
    line += 1;
    parts.push(`Paragraph ${line} of reply ${index}: the **launcher** totals for item ${index * 31 + line} came to ${line * 17} units.\n\n`);
    if (line % 6 === 0) parts.push(`- first point ${index}.${line}\n- second point with \`code ${line}\`\n\n`);
    if (line % 9 === 0) parts.push(`\`\`\`js\nconst total${line} = items.reduce((sum, item) => sum + item.price * ${index}, 0);\n\`\`\`\n\n`);
  }
  return parts.join('');
}

/** `text` in pieces of `pieceBytes`, in order. */
export function pieces(text, pieceBytes = PIECE_BYTES) {
  const out = [];
  for (let start = 0; start < text.length; start += pieceBytes) out.push(text.slice(start, start + pieceBytes));
  return out;
}
