// The program's core in JavaScript: the PIX file model, the frame reader, the
// encoders, the import decision and the colour match, compiled to WebAssembly
// and wrapped as functions of byte arrays. The same module serves the page,
// the browser's console (window.amble) and Node:
//
//   import { load } from "./amblecraft.js";
//   const amble = await load();
//   const { frames } = amble.frames(pixBytes);
//   const bmp = amble.exportFrame(pixBytes, 2, "bmp", { palette: palBytes });
//   const r = amble.importPicture(pixBytes, 2, gifBytes, palBytes, { name: "ZIMWLK02.GIF" });
//   if (r.pix) save(r.pix);  // r.outcome, r.message, r.status as the command line gives them
//
// Every function takes and returns Uint8Arrays; nothing touches a file. A
// failure is an AmbleError carrying the command line's message and its exit
// status.
import { decodePng, encodePng } from "./png.js";

export class AmbleError extends Error {
  constructor(message, status = 1, outcome = "failed") {
    super(message);
    this.name = "AmbleError";
    this.status = status;
    this.outcome = outcome;
  }
}

const FORMATS = ["bmp", "gif", "png"];

function formatOf(name) {
  const f = String(name || "").toLowerCase();
  if (!FORMATS.includes(f)) throw new AmbleError(`--format: '${name}' is not bmp, gif or png`, 2, "usage");
  return f;
}

// The format a picture's name gives, else the one its first bytes show.
export function pictureFormat(name, bytes) {
  const m = /\.(gif|png|bmp)$/i.exec(name || "");
  if (m) return m[1].toLowerCase();
  if (bytes[0] === 0x89 && bytes[1] === 0x50) return "png";
  if (bytes[0] === 0x42 && bytes[1] === 0x4d) return "bmp";
  return "gif";
}

class Core {
  constructor(module) {
    this.m = module;
    this.enc = new TextEncoder();
    this.dec = new TextDecoder();
  }

  // Copies `bytes` into the module's memory for the length of `fn`.
  withBytes(list, fn) {
    const m = this.m;
    const ptrs = list.map((b) => {
      const bytes = b instanceof Uint8Array ? b : new Uint8Array(b || []);
      const p = m._malloc(Math.max(1, bytes.length));
      m.HEAPU8.set(bytes, p);
      return [p, bytes.length];
    });
    try {
      return fn(...ptrs.flat());
    } finally {
      for (const [p] of ptrs) m._free(p);
    }
  }

  // Reads and frees the result block a core call returns:
  // int32 status, then the pointer and length of a JSON text and of bytes.
  take(result) {
    const m = this.m;
    const v = new Int32Array(m.HEAPU8.buffer, result, 5);
    const [status, jsonPtr, jsonLen, bytesPtr, bytesLen] = v;
    const json = jsonLen ? JSON.parse(this.dec.decode(m.HEAPU8.subarray(jsonPtr, jsonPtr + jsonLen))) : {};
    const bytes = bytesLen ? m.HEAPU8.slice(bytesPtr, bytesPtr + bytesLen) : null;
    m._amble_result_free(result);
    return { status, json, bytes };
  }

  text(s) {
    return this.enc.encode(String(s ?? ""));
  }
}

function check(r) {
  if (r.status !== 0) throw new AmbleError(r.json.message || "failed", r.status, r.json.outcome || "failed");
  return r;
}

export class Amblecraft {
  constructor(core) {
    this.core = core;
  }

  // The 31 catalogue entries: number, display name, PIX file name.
  catalogue() {
    return check(this.core.take(this.core.m._amble_catalogue())).json.entries;
  }

  // Every frame of a PIX file: number, name, width, height, origin x and y,
  // as `frames --json` lists them.
  frames(pix) {
    const r = this.core.withBytes([pix], (p, n) => this.core.take(this.core.m._amble_frames(p, n)));
    return check(r).json;
  }

  // Frame `n` (from 1) as the viewer and every export read it: its palette
  // indices and the game palette in 8-bit colours (the palette file's bytes;
  // without one, grey).
  image(pix, n, palette) {
    const r = this.core.withBytes([pix, palette], (p, pn, q, qn) =>
      this.core.take(this.core.m._amble_image(p, pn, q, qn, n)),
    );
    check(r);
    const { width, height, name } = r.json;
    const indices = r.bytes.subarray(0, width * height);
    const colours = r.bytes.subarray(width * height, width * height + 768);
    return { width, height, name, indices, colours };
  }

  // Frame `n` as RGBA pixels, each scaled `scale` times across and
  // `scale` (or, with vga, `scale` × 6 / 5) times down, for a canvas.
  view(pix, n, palette, { scale = 1, vga = false } = {}) {
    const img = this.image(pix, n, palette);
    const sx = scale;
    const rows = (y) => (vga ? Math.floor(((y + 1) * scale * 6) / 5) - Math.floor((y * scale * 6) / 5) : scale);
    let height = 0;
    for (let y = 0; y < img.height; ++y) height += rows(y);
    const width = img.width * sx;
    const rgba = new Uint8ClampedArray(width * height * 4);
    let out = 0;
    for (let y = 0; y < img.height; ++y) {
      const line = new Uint8ClampedArray(width * 4);
      for (let x = 0; x < img.width; ++x) {
        const i = img.indices[y * img.width + x] * 3;
        for (let k = 0; k < sx; ++k) {
          const o = (x * sx + k) * 4;
          line[o] = img.colours[i];
          line[o + 1] = img.colours[i + 1];
          line[o + 2] = img.colours[i + 2];
          line[o + 3] = 255;
        }
      }
      for (let k = rows(y); k > 0; --k, out += line.length) rgba.set(line, out);
    }
    return { width, height, rgba, name: img.name, frameWidth: img.width, frameHeight: img.height };
  }

  // Frame `n` as a file of `format` ("bmp", "gif" or "png"): { name, bytes },
  // the bytes `amblecraft export --format F` writes (a PNG: the same pixels,
  // palette and transparency). options.opaque: a PNG without transparency.
  exportFrame(pix, n, format, { palette, opaque = false } = {}) {
    const f = formatOf(format);
    if (f === "png") {
      const img = this.image(pix, n, palette);
      return { name: img.name.replace(/\.[^.]*$/, "") + ".PNG", bytes: encodePng(img, { opaque }) };
    }
    const r = this.core.withBytes([pix, palette], (p, pn, q, qn) =>
      this.core.take(this.core.m._amble_export(p, pn, q, qn, n, FORMATS.indexOf(f))),
    );
    check(r);
    return { name: r.json.file, bytes: r.bytes };
  }

  // Imports `picture` (a GIF, PNG or BMP file's bytes; options.name, its file
  // name, decides the format as the command line's does and names it in the
  // message) into frame `n`: { pix, outcome, message, screen, status,
  // approximated }. pix is the new PIX file, or null when nothing went in
  // (message says why, as the command line's import says it; screen as the
  // status row says it). options: keepIndices.
  importPicture(pix, n, picture, palette, options = {}) {
    const name = options.name || "picture";
    const format = pictureFormat(name, picture);
    // PNG files are read here and handed over as their pixels.
    const bytes = format === "png" ? decodePng(picture) : picture;
    const flags = options.keepIndices ? 1 : 0;
    const r = this.core.withBytes([pix, bytes, palette, this.core.text(name)], (...a) =>
      this.core.take(this.core.m._amble_import(...a, n, FORMATS.indexOf(format), flags)),
    );
    return {
      pix: r.status === 0 ? r.bytes : null,
      outcome: r.json.outcome,
      message: r.json.message,
      screen: r.json.screen,
      status: r.status,
      approximated: r.json.approximated || 0,
    };
  }

  // Every frame on one sheet, as `export --sheet` writes it: { files: [the
  // picture, its description] }, named after options.name (the PIX file's
  // base, ZIM: ZIM.sheet.png and ZIM.sheet.json). options.format: "png"
  // (the default) or "gif".
  sheet(pix, palette, { format = "png", name = "sheet" } = {}) {
    const f = String(format).toLowerCase();
    if (f !== "png" && f !== "gif") throw new AmbleError("--sheet is written as png or gif", 2, "usage");
    const r = this.core.withBytes([pix, palette, this.core.text(name)], (...a) =>
      this.core.take(this.core.m._amble_sheet(...a, f === "gif" ? 0 : 1)),
    );
    check(r);
    const { width, height, picture, description } = r.json;
    const bytes =
      f === "gif"
        ? r.bytes
        : encodePng({ width, height, indices: r.bytes.subarray(0, width * height), colours: r.bytes.subarray(width * height) });
    const json = new TextEncoder().encode(description);
    return { files: [{ name: picture, bytes }, { name: picture.replace(/\.(png|gif)$/, ".json"), bytes: json }] };
  }

  // A sheet read back (its PNG and its description, ours or Aseprite's
  // json-array) into every frame whose pixels changed, as `import --sheet`
  // takes it (with resize, as `import --sheet --resize`: a cell of another
  // size gives its frame that size): { pix (null when nothing changed or it
  // was refused), changed, message (with what the colour match did),
  // status, approximated }.
  importSheet(pix, sheetPng, description, palette, { name = "sheet.png", keepIndices = false, resize = false } = {}) {
    const bytes = decodePng(sheetPng, { width: 4096, height: 4096 });
    const text = typeof description === "string" ? this.core.text(description) : description;
    const r = this.core.withBytes([pix, bytes, text, palette, this.core.text(name)], (...a) =>
      this.core.take(this.core.m._amble_import_sheet(...a, (keepIndices ? 1 : 0) | (resize ? 2 : 0))),
    );
    return {
      pix: r.status === 0 ? r.bytes : null,
      changed: r.json.changed || [],
      message: r.json.message,
      status: r.status,
      approximated: r.json.approximated || 0,
    };
  }

  // Frames (options.frames [first, last], from 1; all by default) as a
  // looping GIF at options.fps (10) frames a second, placed by their
  // origins, as `export --animation` writes it: { files: [the GIF] }.
  animation(pix, palette, { fps = 10, frames = [0, 0], name = "animation" } = {}) {
    const r = this.core.withBytes([pix, palette, this.core.text(name)], (...a) =>
      this.core.take(this.core.m._amble_animation(...a, fps, frames[0], frames[1])),
    );
    check(r);
    return { files: [{ name: r.json.file, bytes: r.bytes }] };
  }

  // The game palette as a GIMP (gpl), JASC (pal), raw (act) or PNG swatch.
  palette(paletteFile, format = "gpl") {
    const names = ["gpl", "pal", "act", "png"];
    const f = String(format).toLowerCase();
    if (!names.includes(f)) throw new AmbleError(`--format: '${format}' is not gpl, pal, act or png`, 2, "usage");
    if (f === "png") {
      const r = check(this.core.withBytes([paletteFile], (p, pn) => this.core.take(this.core.m._amble_palette(p, pn, 2))));
      const indices = new Uint8Array(256).map((_, i) => i);
      return encodePng({ width: 16, height: 16, indices, colours: r.bytes }, { opaque: true });
    }
    const r = this.core.withBytes([paletteFile], (p, pn) =>
      this.core.take(this.core.m._amble_palette(p, pn, names.indexOf(f))),
    );
    return check(r).bytes;
  }
}

// Loads the module. In Node, or wherever fetch cannot read the .wasm beside
// this file, pass its bytes: load({ wasmBinary }) (the module is built for
// browsers; given its bytes it runs anywhere).
export async function load(options = {}) {
  const factory = (await import("./amblecore.js")).default;
  const module = await factory(options);
  return new Amblecraft(new Core(module));
}
