// The core in WebAssembly against the program: the same frames, the same
// export bytes and the same PIX file after an import, on every frame of the
// demo game.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { loadCore, demoGame, pixFiles, amble, python, web, decodePng as decode } from "./support.mjs";

const core = await loadCore();
const game = demoGame();
const palette = readFileSync(game.palette);

test("the module is at most 1 MB", () => {
  const size = statSync(join(web, "amblecore.wasm")).size;
  console.log(`amblecore.wasm: ${size} bytes`);
  assert.ok(size <= 1024 * 1024, `${size} bytes`);
});

test("frames lists what frames --json lists, for every PIX file", () => {
  for (const file of pixFiles(game)) {
    const pix = readFileSync(join(game.pixmap, file));
    const cli = JSON.parse(amble(["frames", join(game.pixmap, file), "--json"]).stdout);
    const ours = core.frames(pix);
    assert.deepEqual(ours.frames, cli.frames, file);
  }
});

test("every frame exports to the program's bytes (BMP, GIF) and pixels (PNG)", () => {
  const out = join(game.dir, "cli");
  for (const format of ["bmp", "gif", "png"]) {
    mkdirSync(join(out, format), { recursive: true });
    for (const file of pixFiles(game)) {
      const pixPath = join(game.pixmap, file);
      const r = amble(["export", pixPath, "--format", format, "--out", join(out, format), "--game", game.game, "-q"]);
      assert.equal(r.status, 0, r.stderr);
      const pix = readFileSync(pixPath);
      for (const f of core.frames(pix).frames) {
        const ours = core.exportFrame(pix, f.number, format, { palette });
        const theirs = readFileSync(join(out, format, ours.name));
        if (format === "png") {
          // Another deflate gives other bytes: the pictures must be the same.
          const [a, b] = [decode(ours.bytes), decode(theirs)];
          assert.deepEqual([a.width, a.height, a.depth, a.channels], [b.width, b.height, b.depth, b.channels]);
          assert.deepEqual(a.palette, b.palette, `${file} ${f.name} palette`);
          assert.deepEqual(Buffer.from(a.data), Buffer.from(b.data), `${file} ${f.name} pixels`);
        } else {
          assert.ok(Buffer.from(ours.bytes).equals(theirs), `${file} ${f.name} ${format}`);
        }
      }
    }
  }
});

test("an import gives the PIX file the program's import gives", () => {
  // Pictures edited as a modder would: Pillow paints into the exported BMP
  // and saves it as GIF, PNG (RGB, so colours are matched) and BMP.
  const dir = join(game.dir, "edits");
  mkdirSync(dir, { recursive: true });
  amble(["export", "zim", "--game", game.game, "--out", dir, "-q"]);
  python(
    `import sys
from PIL import Image, ImageDraw
d = sys.argv[1]
im = Image.open(d + "/ZIMWLK02.BMP"); ImageDraw.Draw(im).rectangle((2, 2, 9, 12), fill=40); im.save(d + "/ZIMWLK02.GIF", optimize=False)
im = Image.open(d + "/ZIMWLK03.BMP").convert("RGB"); ImageDraw.Draw(im).line((0, 0, 23, 47), fill=(250, 10, 10)); im.save(d + "/ZIMWLK03.PNG")
im = Image.open(d + "/ZIMWLK04.BMP"); ImageDraw.Draw(im).point((5, 5), fill=7); im.save(d + "/ZIMWLK04.BMP")
`,
    [dir],
  );
  for (const [frame, name] of [[2, "ZIMWLK02.GIF"], [3, "ZIMWLK03.PNG"], [4, "ZIMWLK04.BMP"]]) {
    const g = demoGame();
    const pixPath = join(g.pixmap, "ZIM.PIX");
    const before = readFileSync(pixPath);
    const r = amble(["import", pixPath, join(dir, name), "--frame", String(frame), "--game", g.game]);
    assert.equal(r.status, 0, r.stderr);
    const ours = core.importPicture(before, frame, readFileSync(join(dir, name)), palette, { name });
    assert.equal(ours.status, 0, ours.message);
    assert.ok(Buffer.from(ours.pix).equals(readFileSync(pixPath)), name);
    assert.notDeepEqual(Buffer.from(ours.pix), before, `${name} changed the frame`);
  }
});

test("refusals carry the program's words and leave no file", () => {
  const pix = readFileSync(join(game.pixmap, "ZIM.PIX"));
  const cases = [
    ["junk.gif", new Uint8Array([1, 2, 3, 4])],
    ["cut.png", new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0])],
    ["empty.bmp", new Uint8Array()],
  ];
  for (const [name, bytes] of cases) {
    const r = core.importPicture(pix, 1, bytes, palette, { name });
    assert.equal(r.pix, null, name);
    assert.notEqual(r.status, 0, name);
    assert.match(r.message, new RegExp(name.replace(".", "\\.")), name);
  }
  assert.throws(() => core.frames(new Uint8Array([1, 2, 3])), /not a PIX file/);
});

test("palette files are the program's", () => {
  for (const format of ["gpl", "pal", "act"]) {
    const out = join(game.dir, `palette.${format}`);
    const r = amble(["palette", "--format", format, "--out", out, "--game", game.game]);
    assert.equal(r.status, 0, r.stderr);
    assert.ok(Buffer.from(core.palette(palette, format)).equals(readFileSync(out)), format);
  }
  const png = decode(core.palette(palette, "png"));
  const out = join(game.dir, "palette.png");
  amble(["palette", "--format", "png", "--out", out, "--game", game.game]);
  const theirs = decode(readFileSync(out));
  assert.deepEqual(png.palette, theirs.palette);
  assert.deepEqual(Buffer.from(png.data), Buffer.from(theirs.data));
  writeFileSync(join(game.dir, "ok"), "");
});

test("sheets and animations are the program's, and a sheet edited by Pillow goes back as its import --sheet", () => {
  const g = demoGame();
  const out = join(g.dir, "sheets");
  mkdirSync(out);
  // The GIF sheet first: each export writes the description anew, naming its picture.
  for (const format of ["gif", "png"]) {
    const r = amble(["export", "zim", "--sheet", "--format", format, "--out", out, "--game", g.game, "-q"]);
    assert.equal(r.status, 0, r.stderr);
  }
  assert.equal(amble(["export", "zim", "--animation", "--fps", "8", "--out", out, "--game", g.game, "-q"]).status, 0);
  const pix = readFileSync(join(g.pixmap, "ZIM.PIX"));
  const gif = core.sheet(pix, palette, { format: "gif", name: "ZIM" });
  assert.deepEqual(gif.files.map((f) => f.name), ["ZIM.sheet.gif", "ZIM.sheet.json"]);
  assert.ok(Buffer.from(gif.files[0].bytes).equals(readFileSync(join(out, "ZIM.sheet.gif"))), "GIF sheet");
  const png = core.sheet(pix, palette, { name: "ZIM" });
  assert.ok(Buffer.from(png.files[1].bytes).equals(readFileSync(join(out, "ZIM.sheet.json"))), "description");
  const [a, b] = [decode(png.files[0].bytes), decode(readFileSync(join(out, "ZIM.sheet.png")))];
  assert.deepEqual([a.width, a.height, a.palette], [b.width, b.height, b.palette]);
  assert.ok(Buffer.from(a.data).equals(Buffer.from(b.data)), "PNG sheet pixels");
  const anim = core.animation(pix, palette, { fps: 8, name: "ZIM" });
  assert.ok(Buffer.from(anim.files[0].bytes).equals(readFileSync(join(out, "ZIM.anim.gif"))), "animation");

  // An unchanged sheet changes nothing; one painted on by Pillow changes what the program's import changes.
  const same = core.importSheet(pix, readFileSync(join(out, "ZIM.sheet.png")), readFileSync(join(out, "ZIM.sheet.json")), palette);
  assert.equal(same.status, 0);
  assert.equal(same.pix, null);
  python(
    `import sys
from PIL import Image, ImageDraw
im = Image.open(sys.argv[1]).convert("RGBA")
ImageDraw.Draw(im).rectangle((4, 10, 9, 16), fill=(200, 30, 30, 255))
im.save(sys.argv[1])`,
    [join(out, "ZIM.sheet.png")],
  );
  const edited = core.importSheet(pix, readFileSync(join(out, "ZIM.sheet.png")), readFileSync(join(out, "ZIM.sheet.json")), palette);
  assert.equal(edited.status, 0, edited.message);
  const r = amble(["import", "zim", "--sheet", join(out, "ZIM.sheet.png"), "--game", g.game]);
  assert.equal(r.status, 0, r.stderr);
  // What the colour match did, once for the sheet, in the words each gives a single import.
  assert.equal(same.message, "sheet.png: no frame changed; the PIX file left as it is");
  const counted = /ZIM\.sheet\.png: (\d+) colours? not in the game palette, the nearest used\n/.exec(r.stderr);
  assert.ok(counted, r.stderr);
  assert.equal(edited.approximated, Number(counted[1]));
  assert.match(edited.message, new RegExp(`imported \\(${counted[1]} colours? not in the palette, nearest used\\)$`));
  assert.ok(Buffer.from(edited.pix).equals(readFileSync(join(g.pixmap, "ZIM.PIX"))), "PIX after the sheet");
  const hostile = core.importSheet(pix, readFileSync(join(out, "ZIM.sheet.png")), "{\"frames\": [", palette);
  assert.equal(hostile.pix, null);
  assert.notEqual(hostile.status, 0);

  // Cells made twice as large by Pillow: with resize, the PIX file that import --sheet --resize gives.
  python(
    `import json, sys
from PIL import Image
im = Image.open(sys.argv[1])
im.resize((2 * im.width, 2 * im.height), Image.NEAREST).save(sys.argv[1])
d = json.load(open(sys.argv[2]))
for c in d["frames"]:
    c["frame"] = {k: 2 * v for k, v in c["frame"].items()}
d["meta"]["size"] = {"w": 2 * im.width, "h": 2 * im.height}
json.dump(d, open(sys.argv[2], "w"))`,
    [join(out, "ZIM.sheet.png"), join(out, "ZIM.sheet.json")],
  );
  const now = readFileSync(join(g.pixmap, "ZIM.PIX"));
  const big = [readFileSync(join(out, "ZIM.sheet.png")), readFileSync(join(out, "ZIM.sheet.json"))];
  assert.equal(core.importSheet(now, ...big, palette).pix, null, "cells of another size without resize");
  const resized = core.importSheet(now, ...big, palette, { resize: true });
  assert.equal(resized.status, 0, resized.message);
  const rr = amble(["import", "zim", "--sheet", join(out, "ZIM.sheet.png"), "--resize", "--game", g.game, "-q"]);
  assert.equal(rr.status, 0, rr.stderr);
  assert.ok(Buffer.from(resized.pix).equals(readFileSync(join(g.pixmap, "ZIM.PIX"))), "PIX after the larger sheet");
  assert.deepEqual(core.frames(resized.pix).frames.map((f) => [f.width, f.height]), Array(5).fill([48, 96]));
});

test("an origin moved in the sheet's description moves it as import --sheet does, or is refused in its words", () => {
  const g = demoGame();
  const out = join(g.dir, "origins");
  mkdirSync(out);
  assert.equal(amble(["export", "zim", "--sheet", "--out", out, "--game", g.game, "-q"]).status, 0);
  const pix = readFileSync(join(g.pixmap, "ZIM.PIX"));
  const png = readFileSync(join(out, "ZIM.sheet.png"));
  const moved = (frame, x, y) => {
    const d = JSON.parse(readFileSync(join(out, "ZIM.sheet.json"), "utf8"));
    d.frames[frame].origin = { x, y };
    writeFileSync(join(out, "moved.json"), JSON.stringify(d));
    writeFileSync(join(out, "moved.png"), png);
    return [png, JSON.stringify(d)];
  };
  const first = core.importSheet(pix, ...moved(0, 3, 3), palette);
  assert.equal(first.pix, null);
  const refused = amble(["import", "zim", "--sheet", join(out, "moved.png"), "--game", g.game]);
  assert.equal(refused.status, 1);
  // The program's words, its frames named without the PIX file's name, as the module names them.
  const words = refused.stderr.slice(refused.stderr.indexOf("the origin")).trimEnd().replace("ZIM.PIX frame", "frame");
  assert.equal(first.message, "the sheet's description: " + words);
  const third = core.importSheet(pix, ...moved(2, 15, 20), palette);
  assert.equal(third.status, 0, third.message);
  assert.deepEqual(third.changed, [3]);
  assert.equal(amble(["import", "zim", "--sheet", join(out, "moved.png"), "--game", g.game, "-q"]).status, 0);
  assert.ok(Buffer.from(third.pix).equals(readFileSync(join(g.pixmap, "ZIM.PIX"))), "PIX after the moved origin");
  assert.deepEqual(core.frames(third.pix).frames.map((f) => [f.x, f.y])[2], [15, 20]);
});
