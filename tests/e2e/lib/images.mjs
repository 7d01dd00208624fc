// Window captures as the tests read and keep them. import writes binary PPM,
// which is read here without starting a process; a capture kept among the
// artifacts is written as PNG here too, without the colour analysis that
// makes ImageMagick's PNG writer cost a fifth of a second a window.
import { execFile } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { crc32, deflateSync } from 'node:zlib';

const run = promisify(execFile);

const BYTES_PER_PIXEL = 3;

// The header fields of a binary PPM (P6): magic, width, height, maxval,
// separated by whitespace or comments, then one whitespace byte.
function parseHeader(bytes, file) {
  const fields = [];
  let at = 0;
  while (fields.length < 4) {
    while (at < bytes.length && /\s/.test(String.fromCharCode(bytes[at]))) at += 1;
    if (bytes[at] === 0x23) {
      while (at < bytes.length && bytes[at] !== 0x0a) at += 1;
      continue;
    }
    const start = at;
    while (at < bytes.length && !/\s/.test(String.fromCharCode(bytes[at]))) at += 1;
    if (start === at) throw new Error(`${file}: the PPM header ends early`);
    fields.push(bytes.toString('latin1', start, at));
  }
  const [magic, width, height, maxval] = fields;
  if (magic !== 'P6' || maxval !== '255') throw new Error(`${file}: not an 8-bit binary PPM (${magic}, maxval ${maxval})`);
  return { width: Number(width), height: Number(height), dataStart: at + 1 };
}

/** The bytes of a PPM file (named `file` in errors) as readPpm gives them. */
export function parsePpm(bytes, file) {
  const { width, height, dataStart } = parseHeader(bytes, file);
  const pixels = bytes.subarray(dataStart, dataStart + width * height * BYTES_PER_PIXEL);
  if (pixels.length !== width * height * BYTES_PER_PIXEL) throw new Error(`${file}: the PPM is cut short`);
  return { width, height, pixels };
}

/** A PPM file as { width, height, pixels } with three bytes (r, g, b) a pixel. */
export function readPpm(file) {
  return parsePpm(readFileSync(file), file);
}

/** Any image file as readPpm gives it: PPM read here, other formats through ImageMagick. */
export async function readImage(file) {
  const bytes = readFileSync(file);
  if (bytes.toString('latin1', 0, 2) === 'P6') return parsePpm(bytes, file);
  const { stdout } = await run('convert', [file, '-depth', '8', 'ppm:-'], { encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 });
  return parsePpm(stdout, file);
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typed = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

/** Writes `image` ({ width, height, pixels } as readPpm gives) as an RGB PNG. */
export function writePng(file, { width, height, pixels }) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits a sample, RGB, deflate, no filter method, no interlace
  const rowLength = width * BYTES_PER_PIXEL;
  const rows = Buffer.alloc(height * (rowLength + 1));
  for (let row = 0; row < height; row += 1) {
    // Each row starts with its filter type; 0 leaves the bytes as they are.
    pixels.copy(rows, row * (rowLength + 1) + 1, row * rowLength, (row + 1) * rowLength);
  }
  writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 6 })),
    chunk('IEND', Buffer.alloc(0)),
  ]));
}
