// The page: the game's pedestrians and their frames, the viewer, export,
// import by dropping pictures, restore, and the screen's keys.
import { load, AmbleError } from "./amblecraft.js";
import { HandleFolder, MemoryFolder } from "./folder.js";
import { zip } from "./zip.js";

const $ = (id) => document.getElementById(id);

const page = {
  amble: null,
  folder: null,
  catalogue: [],
  palette: null,   // the palette file's bytes
  ped: 0,          // index into catalogue
  frame: 0,        // index into frames
  frames: [],
  pix: null,       // the selected pedestrian's PIX file
  focus: "peds",
  viewing: false,
  timer: 0,
  timings: {},
};
window.page = page;

function status(text, error = false) {
  const s = $("status");
  s.textContent = text;
  s.classList.toggle("error", error);
}

function offer(name, bytes, type = "application/octet-stream") {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.textContent = name;
  const li = document.createElement("li");
  li.append(a);
  $("downloads").prepend(li);
  a.click();
  return a;
}

const entry = () => page.catalogue[page.ped];
const frameInfo = () => page.frames[page.frame];
const baseName = (name) => name.replace(/\.[^.]*$/, "");

// ---- Lists ----------------------------------------------------------------

function drawPeds() {
  const ol = $("peds");
  ol.replaceChildren(
    ...page.catalogue.map((e, i) => {
      const li = document.createElement("li");
      li.textContent = `${String(e.number).padStart(2)}  ${e.name}`;
      li.title = e.file;
      li.dataset.index = i;
      li.setAttribute("role", "option");
      if (!page.folder?.has(e.file)) li.classList.add("missing");
      if (i === page.ped) li.classList.add("selected");
      li.onclick = () => selectPed(i).then(() => setFocus("peds"));
      return li;
    }),
  );
}

function drawFrames() {
  const body = $("frames").tBodies[0];
  body.replaceChildren(
    ...page.frames.map((f, i) => {
      const tr = document.createElement("tr");
      for (const v of [f.number, f.name, f.width, f.height, f.x, f.y]) {
        const td = document.createElement("td");
        td.textContent = v;
        tr.append(td);
      }
      tr.dataset.index = i;
      tr.setAttribute("role", "option");
      if (i === page.frame) tr.classList.add("selected");
      tr.onclick = () => {
        selectFrame(i);
        setFocus("frames");
      };
      tr.ondragover = (e) => {
        e.preventDefault();
        tr.classList.add("drop");
      };
      tr.ondragleave = () => tr.classList.remove("drop");
      tr.ondrop = (e) => {
        e.preventDefault();
        e.stopPropagation();
        tr.classList.remove("drop");
        document.body.classList.remove("dragging");
        importFiles([...e.dataTransfer.files], i);
      };
      return tr;
    }),
  );
}

function setFocus(which) {
  page.focus = which;
  (which === "peds" ? $("peds") : $("frames")).focus({ preventScroll: true });
}

function scrollSelected() {
  document.querySelector("#peds li.selected")?.scrollIntoView({ block: "nearest" });
  document.querySelector("#frames tbody tr.selected")?.scrollIntoView({ block: "nearest" });
}

async function readPix() {
  const path = page.folder.pathOf(entry().file);
  return path ? page.folder.read(path) : null;
}

async function selectPed(i) {
  stop();
  page.ped = i;
  page.frame = 0;
  page.frames = [];
  page.pix = null;
  if (page.folder?.has(entry().file)) {
    page.pix = await readPix();
    try {
      page.frames = page.amble.frames(page.pix).frames;
    } catch (e) {
      status(`${entry().file}: ${e.message}`, true);
    }
  }
  drawPeds();
  drawFrames();
  draw();
  scrollSelected();
}

function selectFrame(i) {
  if (!page.frames.length) return;
  page.frame = Math.max(0, Math.min(page.frames.length - 1, i));
  for (const tr of $("frames").tBodies[0].rows) tr.classList.toggle("selected", +tr.dataset.index === page.frame);
  draw();
  scrollSelected();
}

// ---- Viewer ---------------------------------------------------------------

function draw(n = page.frame) {
  const canvas = $("viewer");
  const ctx = canvas.getContext("2d");
  const info = $("info");
  if (!page.pix || !page.frames.length) {
    canvas.width = 320;
    canvas.height = 200;
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    info.textContent = page.folder && entry() ? `${entry().file} not found` : "";
    return;
  }
  const scale = +$("scale").value;
  const vga = $("vga").checked;
  try {
    const v = page.amble.view(page.pix, n + 1, page.palette, { scale, vga });
    canvas.width = v.width;
    canvas.height = v.height;
    ctx.putImageData(new ImageData(v.rgba, v.width, v.height), 0, 0);
    const f = page.frames[n];
    info.textContent = `${entry().file}  ${f.number}/${page.frames.length}  ${f.name}  ${f.width} × ${f.height}  origin ${f.x}, ${f.y}`;
  } catch (e) {
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    info.textContent = e.message;
  }
}

function play() {
  if (page.timer) return stop();
  if (!page.frames.length) return;
  const fps = Math.max(1, Math.min(60, +$("fps").value || 10));
  let n = page.frame;
  $("play").textContent = "Stop";
  $("play").setAttribute("aria-pressed", "true");
  page.timer = setInterval(() => {
    n = (n + 1) % page.frames.length;
    draw(n);
  }, 1000 / fps);
}

function stop() {
  if (!page.timer) return;
  clearInterval(page.timer);
  page.timer = 0;
  $("play").textContent = "Play";
  $("play").setAttribute("aria-pressed", "false");
  draw();
}

// ---- Export ---------------------------------------------------------------

function exportOne(n, format) {
  return page.amble.exportFrame(page.pix, n + 1, format, { palette: page.palette });
}

function exportFrame() {
  if (!frameInfo()) return;
  const format = $("format").value;
  try {
    const out = exportOne(page.frame, format);
    offer(out.name, out.bytes);
    status(`Exported To: ${baseName(out.name)}.${format.toUpperCase()}`);
  } catch (e) {
    status(e.message, true);
  }
}

function exportAll() {
  if (!page.frames.length) return;
  const format = $("format").value;
  try {
    const files = page.frames.map((_, i) => exportOne(i, format));
    offer(`${baseName(entry().file)}-${format}.zip`, zip(files), "application/zip");
    status(`Exported all ${entry().name} Files.`);
  } catch (e) {
    status(e.message, true);
  }
}

function exportExtra(kind) {
  try {
    const name = baseName(entry().file);
    const out =
      kind === "sheet"
        ? page.amble.sheet(page.pix, page.palette, { format: $("format").value === "gif" ? "gif" : "png", name })
        : page.amble.animation(page.pix, page.palette, { fps: +$("fps").value || 10, name });
    for (const f of out.files) offer(f.name, f.bytes);
  } catch (e) {
    status(e.message, true);
  }
}

// ---- Import and restore ---------------------------------------------------

// Saves a new PIX file for catalogue entry `e`: the file as it was before the
// first import is kept as its .BAK (never rewritten once there), then the
// PIX file is replaced.
async function savePix(e, before, after, offers) {
  const folder = page.folder;
  const pixPath = folder.pathOf(e.file);
  const bakPath = folder.siblingPath(e.file, ".BAK");
  const bakName = baseName(e.file) + ".BAK";
  if (!folder.has(bakName)) await folder.write(bakPath, before);
  await folder.write(pixPath, after);
  if (!folder.writable) offers.push([e.file, after]);
}

// The catalogue entry and frame a picture's name routes it to: the selected
// pedestrian's frame of that name, else the first entry holding it.
async function route(name) {
  const base = baseName(name).toUpperCase();
  const here = page.frames.findIndex((f) => baseName(f.name).toUpperCase() === base);
  if (here >= 0) return { ped: page.ped, frame: here };
  for (let i = 0; i < page.catalogue.length; ++i) {
    const e = page.catalogue[i];
    if (i === page.ped || !page.folder.has(e.file)) continue;
    const bytes = await page.folder.read(page.folder.pathOf(e.file));
    try {
      const k = page.amble.frames(bytes).frames.findIndex((f) => baseName(f.name).toUpperCase() === base);
      if (k >= 0) return { ped: i, frame: k };
    } catch {
      // a damaged file holds no frame to route to
    }
  }
  return null;
}

// Imports dropped or chosen pictures: onto frame `target` of the selected
// pedestrian when given, else each into the frame its name gives. Each PIX
// file is written once, with every picture that went in.
async function importFiles(files, target = null) {
  if (!page.folder) return status("Open the game's folder first.", true);
  const started = performance.now();
  const work = new Map();  // ped -> { before, pix, messages }
  const offers = [];
  const lines = [];
  let failed = false;
  // The PIX file of catalogue entry `ped` as this drop has left it so far.
  const workOf = async (ped) => {
    if (!work.has(ped)) {
      const bytes = ped === page.ped ? page.pix : await page.folder.read(page.folder.pathOf(page.catalogue[ped].file));
      work.set(ped, { before: bytes, pix: bytes, changed: false });
    }
    return work.get(ped);
  };
  // A sheet comes as its picture and its description: X.sheet.png and
  // X.sheet.json go into the pedestrian whose PIX file is X.PIX.
  const sheets = files.filter((f) => /\.sheet\.png$/i.test(f.name));
  const descriptions = new Map(files.filter((f) => /\.json$/i.test(f.name)).map((f) => [f.name.toUpperCase(), f]));
  for (const sheetFile of sheets) {
    const base = sheetFile.name.replace(/\.sheet\.png$/i, "");
    const description = descriptions.get((base + ".sheet.json").toUpperCase());
    const ped = page.catalogue.findIndex((e) => baseName(e.file).toUpperCase() === base.toUpperCase());
    if (!description || ped < 0 || !page.folder.has(page.catalogue[ped].file)) {
      lines.push(`${sheetFile.name}: ${description ? "names no PIX file of the game" : "its .sheet.json is missing"}`);
      failed = true;
      continue;
    }
    const w = await workOf(ped);
    const r = page.amble.importSheet(w.pix, new Uint8Array(await sheetFile.arrayBuffer()),
      new Uint8Array(await description.arrayBuffer()), page.palette,
      { name: sheetFile.name, keepIndices: $("keep-indices").checked, resize: $("resize").checked });
    lines.push(r.message);
    if (r.pix) {
      w.pix = r.pix;
      w.changed = true;
    } else if (r.status !== 0) {
      failed = true;
    }
  }
  const pictures = files.filter((f) => !/\.sheet\.png$/i.test(f.name) && !/\.json$/i.test(f.name));
  for (const file of pictures) {
    const where = target !== null ? { ped: page.ped, frame: target } : await route(file.name);
    if (!where) {
      lines.push(`${file.name}: matches no frame of the game`);
      failed = true;
      continue;
    }
    const w = await workOf(where.ped);
    const picture = new Uint8Array(await file.arrayBuffer());
    const r = page.amble.importPicture(w.pix, where.frame + 1, picture, page.palette, {
      name: file.name,
      keepIndices: $("keep-indices").checked,
    });
    lines.push(r.screen || r.message);
    if (r.pix) {
      w.pix = r.pix;
      w.changed = true;
    } else {
      failed = true;
    }
  }
  for (const [ped, w] of work) {
    if (!w.changed) continue;
    try {
      await savePix(page.catalogue[ped], w.before, w.pix, offers);
    } catch (err) {
      lines.push(`${page.catalogue[ped].file}: could not be written (${err.message}); left as it was`);
      failed = true;
      continue;
    }
    if (ped === page.ped) {
      page.pix = w.pix;
      page.frames = page.amble.frames(page.pix).frames;
    }
  }
  drawPeds();
  drawFrames();
  draw();
  status(lines.join("\n"), failed);
  // From the drop to the frame shown anew; the downloads follow.
  page.timings.import = performance.now() - started;
  for (const [name, bytes] of offers) offer(name, bytes);
}

async function restore() {
  const e = entry();
  if (!page.folder || !e) return;
  const bak = page.folder.siblingPath(e.file, ".BAK");
  const bytes = page.folder.has(baseName(e.file) + ".BAK") ? await page.folder.read(bak) : null;
  if (bytes && page.folder.has(e.file)) {
    await page.folder.write(page.folder.pathOf(e.file), bytes);
    if (!page.folder.writable) offer(e.file, bytes);
    page.pix = bytes;
  }
  // As on the screen: the message whether or not there was a backup, and
  // the frame list of the last scan.
  status(`${e.file} Restored from backup.`);
  draw();
}

// ---- Opening a game -------------------------------------------------------

async function openFolder(folder) {
  stop();
  const started = performance.now();
  page.folder = folder;
  const pal = folder.palettePath();
  page.palette = pal ? await folder.read(pal) : null;
  $("where").textContent =
    `${folder.label}: ${page.catalogue.filter((e) => folder.has(e.file)).length} of 31 PIX files` +
    (pal ? "" : ", no DRRENDER.PAL (grey shades shown)") +
    (folder.writable ? "; imports and restores write to the folder" : "; changed files are offered as downloads");
  const first = page.catalogue.findIndex((e) => folder.has(e.file));
  await selectPed(first >= 0 ? first : 0);
  setFocus("peds");
  page.timings.open = performance.now() - started;
  status("");
  setTimeout(warmUp, 0);
}

// Runs the import's code once, on the selected frame's own PNG, with nothing
// kept: the browser compiles it then, not at the user's first drop.
function warmUp() {
  if (!page.pix || !page.frames.length) return;
  try {
    const png = page.amble.exportFrame(page.pix, 1, "png", { palette: page.palette });
    page.amble.importPicture(page.pix, 1, png.bytes, page.palette, { name: png.name });
  } catch {
    // nothing to learn from a frame that cannot be exported
  }
}

async function openPicker() {
  if (!window.showDirectoryPicker) return $("upload").click();
  try {
    const handle = await window.showDirectoryPicker({ mode: "readwrite" });
    await openFolder(await HandleFolder.open(handle));
  } catch (e) {
    if (e.name !== "AbortError") status(e.message, true);
  }
}

// ---- Keys -----------------------------------------------------------------

function onKey(e) {
  const t = e.target;
  if (t instanceof HTMLInputElement || t instanceof HTMLSelectElement) return;
  const key = e.key;
  if (page.viewing) {
    // The viewer: up and down step through the frames, any other key returns.
    if (key === "ArrowUp") selectFrame(page.frame - 1);
    else if (key === "ArrowDown") selectFrame(page.frame + 1);
    else {
      page.viewing = false;
      document.body.classList.remove("viewing");
    }
    e.preventDefault();
    return;
  }
  const move = (d) => {
    if (page.focus === "peds") selectPed(Math.max(0, Math.min(page.catalogue.length - 1, d(page.ped))));
    else selectFrame(d(page.frame));
  };
  const handled = {
    ArrowUp: () => move((i) => i - 1),
    ArrowDown: () => move((i) => i + 1),
    Home: () => move(() => 0),
    End: () => move(() => (page.focus === "peds" ? page.catalogue.length - 1 : page.frames.length - 1)),
    ArrowLeft: () => setFocus("peds"),
    ArrowRight: () => setFocus("frames"),
    Enter: () => {
      if (!frameInfo()) return;
      page.viewing = true;
      document.body.classList.add("viewing");
      $("screen").scrollIntoView({ block: "nearest" });
    },
  }[key];
  if (handled) {
    handled();
    e.preventDefault();
    return;
  }
  if (e.altKey || e.metaKey) return;
  const k = key.toLowerCase();
  if (k === "e" && e.ctrlKey) exportAll();
  else if (k === "e" && !e.ctrlKey) exportFrame();
  else if (k === "i" && !e.ctrlKey) $("import").click();
  else if (k === "r" && !e.ctrlKey) restore();
  else return;
  e.preventDefault();
}

// ---- Start ----------------------------------------------------------------

async function start() {
  try {
    page.amble = await load();
  } catch (e) {
    status(`The program's core could not be loaded: ${e.message}`, true);
    return;
  }
  window.amble = page.amble;
  window.AmbleError = AmbleError;
  page.catalogue = page.amble.catalogue();
  drawPeds();
  draw();
  if (typeof page.amble.sheet === "function") $("export-sheet").hidden = false;
  if (typeof page.amble.animation === "function") $("export-anim").hidden = false;

  $("open-folder").onclick = openPicker;
  $("upload").onchange = (e) => e.target.files.length && openFolder(MemoryFolder.fromFileList(e.target.files));
  $("upload-files").onchange = (e) => e.target.files.length && openFolder(MemoryFolder.fromFileList(e.target.files));
  $("demo").onclick = async () => {
    const started = performance.now();
    await openFolder(await MemoryFolder.fromUrl("demo/"));
    page.timings.demo = performance.now() - started;
  };
  $("scale").onchange = () => draw();
  $("vga").onchange = () => draw();
  $("play").onclick = play;
  $("export").onclick = exportFrame;
  $("export-all").onclick = exportAll;
  $("export-sheet").onclick = () => exportExtra("sheet");
  $("export-anim").onclick = () => exportExtra("animation");
  $("import").onchange = (e) => {
    const files = [...e.target.files];
    e.target.value = "";
    if (files.length === 1) importFiles(files, page.frame);
    else importFiles(files);
  };
  $("restore").onclick = restore;
  $("peds").onfocus = () => (page.focus = "peds");
  $("frames").onfocus = () => (page.focus = "frames");
  document.addEventListener("keydown", onKey);
  document.addEventListener("dragover", (e) => {
    e.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", (e) => {
    if (!e.relatedTarget) document.body.classList.remove("dragging");
  });
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    document.body.classList.remove("dragging");
    importFiles([...e.dataTransfer.files]);
  });
  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }
  document.body.dataset.ready = "1";
}

start();
