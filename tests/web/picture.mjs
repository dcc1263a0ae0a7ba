// Pictures for the browser tests: PNG screenshots and the headless game's
// PPM pictures as plain RGB pixels, and their comparison.
import { inflateSync } from 'node:zlib';
import { readFileSync } from 'node:fs';

// { width, height, rgb: Uint8Array } from an 8-bit, non-interlaced PNG, as
// the browser's screenshots are.
export function decodePng(bytes) {
  const signature = [137, 80, 78, 71, 13, 10, 26, 10];
  if (!signature.every((b, i) => bytes[i] === b)) throw new Error('not a PNG');
  let width = 0, height = 0, colourType = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNGs');
      colourType = body[9];
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[colourType];
  if (!channels) throw new Error(`PNG colour type ${colourType}`);
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 255;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0; i < width * height; ++i) for (let k = 0; k < 3; ++k) rgb[i * 3 + k] = rows[i * channels + k];
  return { width, height, rgb };
}

// A binary PPM (P6, maximum 255), as the headless game writes them.
export function readPpm(path) {
  const bytes = readFileSync(path);
  const header = bytes.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error(`${path} is no PPM`);
  const width = Number(header[1]), height = Number(header[2]);
  return { width, height, rgb: new Uint8Array(bytes.subarray(header[0].length, header[0].length + width * height * 3)) };
}

export function pixel(picture, x, y) {
  const i = (y * picture.width + x) * 3;
  return [picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]];
}

// How far apart two pictures are: the pixels that differ at all, those
// beyond `tolerance` in some channel, the largest difference and the first
// pixel beyond it. Pixels for which `skip(x, y)` holds are not compared.
export function compare(a, b, tolerance, skip = () => false) {
  if (a.width !== b.width || a.height !== b.height)
    return { sizes: `${a.width}x${a.height} against ${b.width}x${b.height}`, beyond: Infinity };
  let differing = 0, beyond = 0, largest = 0, first = null;
  for (let i = 0; i < a.width * a.height; ++i) {
    if (skip(i % a.width, Math.floor(i / a.width))) continue;
    let worst = 0;
    for (let k = 0; k < 3; ++k) worst = Math.max(worst, Math.abs(a.rgb[i * 3 + k] - b.rgb[i * 3 + k]));
    if (worst > 0) ++differing;
    if (worst > tolerance) {
      ++beyond;
      first ??= { x: i % a.width, y: Math.floor(i / a.width), a: pixel(a, i % a.width, Math.floor(i / a.width)),
                  b: pixel(b, i % a.width, Math.floor(i / a.width)) };
    }
    largest = Math.max(largest, worst);
  }
  return { differing, beyond, largest, first };
}
