// The game's files as the page sees them: a folder opened with the
// browser's directory picker (read and written in place), a folder or files
// uploaded (read only: what would be written is offered as downloads), or
// the demo game served beside the page. Names are matched without regard to
// case, as game files come in either.

const up = (s) => s.toUpperCase();

// Where the 31 PIX files and the palette lie, from a list of relative paths:
// DATA/PIXELMAP of the folder (or the folder itself) and DATA/REG/PALETTES.
function locate(paths) {
  const pix = new Map();  // upper-case file name -> path
  let palette = null;
  const depth = (p) => p.split("/").length;
  for (const p of [...paths].sort((a, b) => depth(a) - depth(b))) {
    const u = up(p);
    const base = u.slice(u.lastIndexOf("/") + 1);
    if ((base.endsWith(".PIX") || base.endsWith(".BAK")) && !pix.has(base)) {
      const dir = u.slice(0, u.lastIndexOf("/") + 1);
      if (dir === "" || dir.endsWith("PIXELMAP/")) pix.set(base, p);
    }
    if (base === "DRRENDER.PAL" && palette === null) palette = p;
  }
  return { pix, palette };
}

class Folder {
  constructor(label, writable) {
    this.label = label;
    this.writable = writable;
  }

  // The path of the catalogue file `name` (e.g. "ZIM.PIX"), or null.
  pathOf(name) {
    return this.found.pix.get(up(name)) || null;
  }
  has(name) {
    return this.pathOf(name) !== null;
  }
  palettePath() {
    return this.found.palette;
  }
  // The sibling of `name` with another extension (".BAK"), in the same folder.
  siblingPath(name, ext) {
    const p = this.pathOf(name);
    const base = up(name).replace(/\.[^.]*$/, "") + ext;
    if (this.found.pix.has(base)) return this.found.pix.get(base);
    if (!p) return null;
    return p.slice(0, p.lastIndexOf("/") + 1) + base;
  }
}

// A folder opened with showDirectoryPicker: read and written in place.
export class HandleFolder extends Folder {
  static async open(handle) {
    const f = new HandleFolder(handle.name, true);
    f.root = handle;
    f.handles = new Map();
    const paths = [];
    const walk = async (dir, prefix, level) => {
      for await (const [name, entry] of dir.entries()) {
        const path = prefix + name;
        if (entry.kind === "file") {
          f.handles.set(path, entry);
          paths.push(path);
        } else if (level < 3 && /^(data|pixelmap|reg|palettes)$/i.test(name)) {
          await walk(entry, path + "/", level + 1);
        }
      }
    };
    await walk(handle, "", 0);
    f.found = locate(paths);
    return f;
  }

  async read(path) {
    const h = this.handles.get(path);
    if (!h) return null;
    return new Uint8Array(await (await h.getFile()).arrayBuffer());
  }

  // Writes `bytes` to `path`. The browser writes into a file of its own
  // beside the target and moves it into place when the writer closes, so an
  // interrupted write leaves the old file.
  async write(path, bytes) {
    let h = this.handles.get(path);
    if (!h) {
      const parts = path.split("/");
      let dir = this.root;
      for (const p of parts.slice(0, -1)) dir = await dir.getDirectoryHandle(p);
      h = await dir.getFileHandle(parts.at(-1), { create: true });
      this.handles.set(path, h);
      const base = up(parts.at(-1));
      if (!this.found.pix.has(base)) this.found.pix.set(base, path);
    }
    const w = await h.createWritable();
    await w.write(bytes);
    await w.close();
  }
}

// Files read from an upload or from the demo game: written files are kept in
// memory (so a later import builds on them) and offered as downloads.
export class MemoryFolder extends Folder {
  constructor(label, files) {
    super(label, false);
    this.files = files;  // path -> Uint8Array or File
    this.found = locate(files.keys());
  }

  static fromFileList(list) {
    const files = new Map();
    for (const file of list) files.set(file.webkitRelativePath || file.name, file);
    const label = [...files.keys()][0]?.split("/")[0] || "upload";
    return new MemoryFolder(label, files);
  }

  static async fromUrl(base) {
    const manifest = await (await fetch(base + "manifest.json")).json();
    const files = new Map();
    await Promise.all(
      manifest.files.map(async (p) => {
        const r = await fetch(base + p);
        files.set(p, new Uint8Array(await r.arrayBuffer()));
      }),
    );
    return new MemoryFolder("demo game", files);
  }

  async read(path) {
    const f = this.files.get(path);
    if (!f) return null;
    return f instanceof Uint8Array ? f : new Uint8Array(await f.arrayBuffer());
  }

  async write(path, bytes) {
    this.files.set(path, bytes);
    const base = up(path.slice(path.lastIndexOf("/") + 1));
    if (!this.found.pix.has(base)) this.found.pix.set(base, path);
    this.onWrite?.(path, bytes);
  }
}
