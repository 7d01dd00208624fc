// Reading screenshots: the page's DOM is out of reach from outside the
// program, so what the user sees is judged from the pixels themselves.
import { readImage } from './images.mjs';

// The pixels of one rectangle of an image (a window capture), as rows of [r, g, b].
export async function readRegion(file, { x, y, width, height }) {
  const image = await readImage(file);
  if (x < 0 || y < 0 || x + width > image.width || y + height > image.height) {
    throw new Error(`${file}: ${width}x${height}+${x}+${y} is outside the ${image.width}x${image.height} capture`);
  }
  const rows = [];
  for (let row = y; row < y + height; row += 1) {
    const pixels = [];
    for (let column = x; column < x + width; column += 1) {
      const at = (row * image.width + column) * 3;
      pixels.push([image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]]);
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

// Bands thinner than this are the edges of a focus ring around a button,
// not a line of text or a button.
const THINNEST_BAND = 4;

// The sign-in screen stacks, under the logo, the Apple button, the Google
// button, the terms line and the message line, centred as one block. Counting
// the horizontal bands that hold anything but blue tells whether the message
// line has text: three bands without a message, more with one.
export async function signInBands(file) {
  const rows = await readRegion(file, { x: 330, y: 320, width: 380, height: 400 });
  let bands = 0;
  let height = 0;
  for (const row of [...rows, []]) {
    if (row.some((pixel) => !isBrandBlue(pixel))) {
      height += 1;
      continue;
    }
    if (height >= THINNEST_BAND) bands += 1;
    height = 0;
  }
  return bands;
}

export async function signInMessageShown(file) {
  return (await signInBands(file)) > 3;
}

// The sum of the channels' differences; a few units absorb rounding.
const near = (pixel, [r, g, b], tolerance = 12) =>
  Math.abs(pixel[0] - r) + Math.abs(pixel[1] - g) + Math.abs(pixel[2] - b) < tolerance;

const pixelAt = async (file, x, y) => (await readRegion(file, { x, y, width: 1, height: 1 }))[0][0];

const WHITE = [255, 255, 255];
const BACKGROUND = [245, 245, 247];
const RULE = [229, 229, 229];

// The grounds of each style: the page background, the panels (sidebar,
// cards) and the sidebar's rule (the hairline over the panel).
const PALETTES = {
  light: { background: BACKGROUND, panel: WHITE, rule: RULE },
  dark: { background: [0x14, 0x14, 0x17], panel: [0x1e, 0x1e, 0x23], rule: [57, 57, 62] },
};

// A veil of black at `alpha` laid over `colour`, as the page's overlays lay it.
const veiled = (colour, alpha) => colour.map((channel) => Math.round(channel * (1 - alpha)));
const VEILS = {
  light: { account: 0x2e / 255, creation: 0x47 / 255 },
  dark: { account: 0x80 / 255, creation: 0x99 / 255 },
};

// The chat view is the one view with the sidebar's white column and the
// one-pixel grey rule between it and the main column, down the whole height.
// With a small `tolerance` it shows no overlay either, not even the last of
// a fading veil.
export async function showsChatView(file, { tolerance = 12, scheme = 'light' } = {}) {
  const palette = PALETTES[scheme];
  const [[sidebar, rule, main]] = await readRegion(file, { x: 246, y: 400, width: 3, height: 1 });
  const top = await pixelAt(file, 247, 120);
  const bottom = await pixelAt(file, 247, 700);
  return near(sidebar, palette.panel, tolerance) && [rule, top, bottom].every((pixel) => near(pixel, palette.rule, tolerance))
    && near(main, palette.background, tolerance);
}

// The account panel once its fade has ended: the rule above the panel under
// the whole veil, and the panel's white below its last item fully opaque
// (while it fades in, the veiled sidebar shows through it).
export async function showsAccountPanel(file, { scheme = 'light' } = {}) {
  const palette = PALETTES[scheme];
  const ruleTop = await pixelAt(file, 247, 40);
  const ruleBelow = await pixelAt(file, 247, 120);
  const panel = await pixelAt(file, 200, 700);
  return [ruleTop, ruleBelow].every((pixel) => near(pixel, veiled(palette.rule, VEILS[scheme].account), 6))
    && near(panel, palette.panel, 6);
}

// The workspace creation dialog once its fade has ended: its darker veil
// over the account panel's, and the white card in the middle of the window.
export async function showsCreationDialog(file, { scheme = 'light' } = {}) {
  const palette = PALETTES[scheme];
  const rule = await pixelAt(file, 247, 120);
  const card = await pixelAt(file, 350, 360);
  return near(rule, veiled(veiled(palette.rule, VEILS[scheme].account), VEILS[scheme].creation), 6)
    && near(card, palette.panel, 6);
}

// The settings page covers the whole window in the background grey, with
// no sidebar, and its cards (the language list, the unpressed size and
// style buttons) are white across the middle column, wherever it is
// scrolled to.
export async function showsSettingsPage(file, { scheme = 'light' } = {}) {
  const palette = PALETTES[scheme];
  const [corner, left] = await Promise.all([pixelAt(file, 40, 60), pixelAt(file, 40, 400)]);
  if (!near(corner, palette.background, 6) || !near(left, palette.background, 6)) return false;
  const column = await readRegion(file, { x: 247, y: 90, width: 1, height: 600 });
  return column.some(([pixel]) => near(pixel, palette.panel, 6));
}

// The rows, top to bottom, where a vertical line at `x` crosses the brand
// blue: the middle of each run of blue pixels.
export async function brandBlueRows(file, x) {
  const rows = await readRegion(file, { x, y: 0, width: 1, height: 720 });
  const middles = [];
  let start = null;
  rows.forEach(([pixel], y) => {
    if (isBrandBlue(pixel) && start === null) start = y;
    if (!isBrandBlue(pixel) && start !== null) {
      middles.push(Math.round((start + y - 1) / 2));
      start = null;
    }
  });
  return middles;
}

// The window's menu bar, across its top: dark or light by its luminance.
export async function menuBarIsDark(file) {
  const [row] = await readRegion(file, { x: 300, y: 10, width: 400, height: 1 });
  const average = row.reduce((sum, [r, g, b]) => sum + 0.2126 * r + 0.7152 * g + 0.0722 * b, 0) / row.length;
  return average < 128;
}

// The keyboard shortcuts overlay: the creation dialog's veil straight over
// the chat view (no account panel under it), and its white card across the
// middle of the window.
export async function showsShortcutsOverlay(file, { scheme = 'light' } = {}) {
  const palette = PALETTES[scheme];
  const [rule, card] = await Promise.all([pixelAt(file, 247, 120), pixelAt(file, 310, 360)]);
  return near(rule, veiled(palette.rule, VEILS[scheme].creation), 6) && near(card, palette.panel, 6);
}

// The find highlights' grounds in each style: the current match and the others.
const FIND_HIGHLIGHTS = {
  light: { current: [0xff, 0x9a, 0x3c], other: [0xff, 0xe9, 0x7a] },
  dark: { current: [0xb3, 0x56, 0x00], other: [0x6b, 0x55, 0x00] },
};

// How many pixels of the message area show each find highlight. A
// highlighted word is about a thousand pixels.
export async function findHighlightPixels(file, { scheme = 'light' } = {}) {
  const colours = FIND_HIGHLIGHTS[scheme];
  const rows = await readRegion(file, { x: 250, y: 30, width: 790, height: 620 });
  let current = 0;
  let other = 0;
  for (const row of rows) {
    for (const pixel of row) {
      if (near(pixel, colours.current, 18)) current += 1;
      else if (near(pixel, colours.other, 18)) other += 1;
    }
  }
  return { current, other };
}

// The top of the current find match in the window, or null when none is
// painted: the first row of the message area with a run of its colour.
export async function currentMatchTop(file, { scheme = 'light' } = {}) {
  const colours = FIND_HIGHLIGHTS[scheme];
  const top = 30;
  const rows = await readRegion(file, { x: 250, y: top, width: 790, height: 620 });
  const index = rows.findIndex((row) => row.filter((pixel) => near(pixel, colours.current, 18)).length >= 8);
  return index === -1 ? null : top + index;
}
