// Reading screenshots: the page's DOM is out of reach from outside the
// program, so what the user sees is judged from the pixels themselves.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

// The pixels of one rectangle of a PNG, as rows of [r, g, b].
export async function readRegion(file, { x, y, width, height }) {
  const { stdout } = await run('convert', [file, '-crop', `${width}x${height}+${x}+${y}`, '+repage',
    '-depth', '8', 'rgb:-'], { encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 });
  const rows = [];
  for (let row = 0; row < height; row += 1) {
    const pixels = [];
    for (let column = 0; column < width; column += 1) {
      const at = (row * width + column) * 3;
      pixels.push([stdout[at], stdout[at + 1], stdout[at + 2]]);
    }
    rows.push(pixels);
  }
  return rows;
}

const isBrandBlue = ([r, g, b]) => r < 60 && g < 80 && b > 200;

// The sign-in screen is the one view painted in the brand blue from edge to
// edge; the chat view, the settings page and the overlays are light.
export async function showsSignInScreen(file) {
  const [[corner]] = await readRegion(file, { x: 40, y: 60, width: 1, height: 1 });
  return isBrandBlue(corner);
}

// The sign-in screen stacks, under the logo, the Apple button, the Google
// button, the terms line and the message line, centred as one block. Counting
// the horizontal bands that hold anything but blue tells whether the message
// line has text: three bands without a message, more with one.
export async function signInBands(file) {
  const rows = await readRegion(file, { x: 330, y: 320, width: 380, height: 400 });
  let bands = 0;
  let inBand = false;
  for (const row of rows) {
    const inked = row.some((pixel) => !isBrandBlue(pixel));
    if (inked && !inBand) bands += 1;
    inBand = inked;
  }
  return bands;
}

export async function signInMessageShown(file) {
  return (await signInBands(file)) > 3;
}

const near = (pixel, [r, g, b]) => Math.abs(pixel[0] - r) + Math.abs(pixel[1] - g) + Math.abs(pixel[2] - b) < 12;

// The chat view is the one view with the sidebar's white column and the
// one-pixel grey rule between it and the main column, down the whole height.
export async function showsChatView(file) {
  const [[sidebar, rule, main]] = await readRegion(file, { x: 246, y: 400, width: 3, height: 1 });
  const [[top]] = await readRegion(file, { x: 247, y: 120, width: 1, height: 1 });
  const [[bottom]] = await readRegion(file, { x: 247, y: 700, width: 1, height: 1 });
  return near(sidebar, [255, 255, 255]) && [rule, top, bottom].every((pixel) => near(pixel, [229, 229, 229]))
    && near(main, [245, 245, 247]);
}
