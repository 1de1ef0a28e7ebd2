// PNG files in the page: read with fast-png and handed to the core as raw
// pixels; frames written as 8-bit indexed PNGs with the whole game palette.
import { decode, encode } from "fast-png";

// A decoded picture as the core takes it: "AMBR", a kind byte (0 indexed,
// 1 red-green-blue-alpha), width and height (32 bits, little-endian), then
// for an indexed picture the number of colours (16 bits), 256 entries of
// red, green, blue, alpha and the indices; else 4 bytes a pixel.
function raw(kind, width, height, body) {
  const out = new Uint8Array(13 + body.length);
  out.set([0x41, 0x4d, 0x42, 0x52, kind], 0);
  const v = new DataView(out.buffer);
  v.setUint32(5, width, true);
  v.setUint32(9, height, true);
  out.set(body, 13);
  return out;
}

// Sample `i` of a row of `depth`-bit samples.
function sample(data, rowStart, i, depth) {
  if (depth === 8) return data[rowStart + i];
  if (depth === 16) return data[rowStart + i];
  const perByte = 8 / depth;
  const byte = data[rowStart + Math.floor(i / perByte)];
  const shift = 8 - depth * ((i % perByte) + 1);
  return (byte >> shift) & ((1 << depth) - 1);
}

// What was wrong with a PNG the page could not read, for the core:
// "AMBE", 0 not a PNG, 1 cut short, 2 bad checksum, 3 damaged, then words.
function failed(kind, words = "") {
  const text = new TextEncoder().encode(words.slice(0, 80));
  const out = new Uint8Array(5 + text.length);
  out.set([0x41, 0x4d, 0x42, 0x45, kind], 0);
  out.set(text, 5);
  return out;
}

// The size a PNG's header gives, before its pixels are decoded (none when
// the header is not whole).
function headerSize(bytes) {
  if (bytes.length < 24) return null;
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return { width: v.getUint32(16), height: v.getUint32(20) };
}

// Reads a PNG file into what the core's import takes: its pixels, or what
// was wrong with it.
// `limit` bounds the size taken (a frame's picture: the 320 x 200 screen; a
// sheet: 4096 x 4096).
export function decodePng(bytes, limit = { width: 320, height: 200 }) {
  const sig = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (!(bytes.length >= 8 && sig.every((b, i) => bytes[i] === b))) return failed(0);
  const size = headerSize(bytes);
  // A picture larger than the screen is refused by its size alone.
  if (size && (size.width > limit.width || size.height > limit.height)) return raw(1, size.width, size.height, new Uint8Array());
  let png;
  try {
    png = decode(bytes, { checkCrc: true });
  } catch (e) {
    const words = String(e.message || e);
    if (/crc/i.test(words)) return failed(2);
    if (/end of|out of|bounds|offset|unexpected end/i.test(words)) return failed(1);
    return failed(3, words);
  }
  const { width, height, depth, channels, data } = png;
  const packed = depth < 8;
  const rowSlots = packed ? Math.ceil((width * depth) / 8) : width * channels;
  if (png.palette) {
    const body = new Uint8Array(2 + 1024 + width * height);
    new DataView(body.buffer).setUint16(0, png.palette.length, true);
    png.palette.forEach((c, i) => body.set([c[0], c[1], c[2], c.length > 3 ? c[3] : 255], 2 + i * 4));
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) body[1026 + y * width + x] = sample(data, y * rowSlots, x, depth);
    }
    return raw(0, width, height, body);
  }
  const max = (1 << depth) - 1;
  const to8 = depth === 8 ? (s) => s : depth === 16 ? (s) => Math.floor((s * 255 + 32767) / 65535) : (s) => Math.round((s * 255) / max);
  const key = png.transparency;
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const s = (c) => sample(data, y * rowSlots, packed ? x : x * channels + c, depth);
      let r, g, b, a;
      if (channels <= 2) {
        r = g = b = s(0);
        a = channels === 2 ? s(1) : max;
        if (key && channels === 1 && r === key[0]) a = 0;
      } else {
        [r, g, b] = [s(0), s(1), s(2)];
        a = channels === 4 ? s(3) : max;
        if (key && channels === 3 && r === key[0] && g === key[1] && b === key[2]) a = 0;
      }
      rgba.set([to8(r), to8(g), to8(b), to8(a)], (y * width + x) * 4);
    }
  }
  return raw(1, width, height, rgba);
}

// An 8-bit indexed PNG of img (width, height, indices, colours: 768 bytes of
// red, green, blue): the whole palette in index order, index 0 transparent
// unless options.opaque.
export function encodePng(img, { opaque = false } = {}) {
  const palette = [];
  for (let i = 0; i < 256; ++i) {
    const c = [img.colours[i * 3], img.colours[i * 3 + 1], img.colours[i * 3 + 2]];
    palette.push(opaque ? c : [...c, i === 0 ? 0 : 255]);
  }
  return encode({ width: img.width, height: img.height, data: img.indices, depth: 8, channels: 1, palette });
}
