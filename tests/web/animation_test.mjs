// The program's animation (export --animation) in headless Chromium
// (Debian's, driven by playwright-core): shown by an <img>, and read frame
// by frame by the browser's own GIF decoder (ImageDecoder): the frame count,
// the loop, each frame's duration and its pixels where its origin puts it,
// against the PIX file as the tests' chunk reader reads it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { top, serve, demoGame, amble, python, chromiumPath, chromiumArgs } from "./support.mjs";

const { chromium } = await import(join(top, "web/node_modules/playwright-core/index.mjs"));

const exe = chromiumPath();
const skip = exe ? false : "no chromium on the PATH (install Debian's chromium package)";
let browser, server, page;
const game = demoGame();

before(async () => {
  if (!exe) return;
  // Frame 3's origin off the middle, so that the frames lie in different places.
  assert.equal(amble(["origin", "zim", "3", "2", "40", "--game", game.game]).status, 0);
  const r = amble(["export", "zim", "--animation", "--fps", "4", "--frames", "2-5", "--out", game.dir, "--game", game.game, "-q"]);
  assert.equal(r.status, 0, r.stderr);
  writeFileSync(join(game.dir, "index.html"), "<!doctype html><title>animation</title>");
  server = await serve(game.dir);
  browser = await chromium.launch({ executablePath: exe, args: chromiumArgs() });
  page = await browser.newPage();
  await page.goto(server.url);
});

after(async () => {
  await browser?.close();
  server?.close();
});

// Each frame as RGBA on the canvas (transparent where the frame has index 0),
// from the chunk reader and the GIF's palette as Pillow reads it.
function expectedFrames() {
  const out = python(
    `import json, subprocess, sys
from PIL import Image
gif, pix, reader = sys.argv[1:4]
frames = [json.loads(l) for l in subprocess.run(["/usr/bin/python3", reader, pix], check=True,
          capture_output=True, text=True).stdout.splitlines()][1:]
image = Image.open(gif)
palette = image.getpalette()
left = max(f["x"] for f in frames); top = max(f["y"] for f in frames)
canvases = []
for f in frames:
    pixels = bytes.fromhex(f["pixels"])
    x0, y0 = left - f["x"], top - f["y"]
    rgba = bytearray()
    for y in range(image.height):
        for x in range(image.width):
            inside = x0 <= x < x0 + f["width"] and y0 <= y < y0 + f["height"]
            index = pixels[(y - y0) * f["width"] + x - x0] if inside else 0
            rgba += bytes(4) if index == 0 else bytes(palette[3 * index:3 * index + 3] + [255])
    canvases.append(rgba.hex())
print(json.dumps({"width": image.width, "height": image.height, "frames": canvases}))`,
    [join(game.dir, "ZIM.anim.gif"), join(game.pixmap, "ZIM.PIX"), join(top, "tests/tools/pix_chunks.py")],
  );
  return JSON.parse(out);
}

test("an <img> shows the animation at its canvas size", { skip }, async () => {
  const size = await page.evaluate(async () => {
    const img = new Image();
    img.src = "ZIM.anim.gif";
    await img.decode();
    return [img.naturalWidth, img.naturalHeight];
  });
  const want = expectedFrames();
  assert.deepEqual(size, [want.width, want.height]);
});

test("the browser's GIF decoder reads every frame, its duration and its pixels", { skip }, async () => {
  const got = await page.evaluate(async () => {
    if (typeof ImageDecoder === "undefined") return { missing: true };
    const data = await (await fetch("ZIM.anim.gif")).arrayBuffer();
    const decoder = new ImageDecoder({ data, type: "image/gif" });
    await decoder.tracks.ready;
    await decoder.completed;
    const track = decoder.tracks.selectedTrack;
    const frames = [];
    for (let k = 0; k < track.frameCount; ++k) {
      const { image } = await decoder.decode({ frameIndex: k });
      const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
      const context = canvas.getContext("2d");
      context.drawImage(image, 0, 0);
      const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
      frames.push({
        duration: image.duration,
        width: image.displayWidth,
        height: image.displayHeight,
        rgba: Array.from(rgba, (b) => b.toString(16).padStart(2, "0")).join(""),
      });
      image.close();
    }
    return { count: track.frameCount, repetition: track.repetitionCount, frames };
  });
  assert.ok(!got.missing, "this Chromium has no ImageDecoder");
  const want = expectedFrames();
  assert.equal(got.count, 4);
  assert.equal(got.repetition, Infinity, "loops for ever");
  got.frames.forEach((f, k) => {
    assert.equal(f.duration, 250000, `frame ${k}: its duration in microseconds`);
    assert.deepEqual([f.width, f.height], [want.width, want.height], `frame ${k}`);
    // Fully transparent pixels compare by their alpha alone.
    const a = Buffer.from(f.rgba, "hex");
    const b = Buffer.from(want.frames[k], "hex");
    for (let i = 0; i < a.length; i += 4) {
      if (a[i + 3] === 0 && b[i + 3] === 0) continue;
      const p = i / 4;
      assert.deepEqual([...a.subarray(i, i + 4)], [...b.subarray(i, i + 4)],
        `frame ${k} at ${p % want.width}, ${Math.floor(p / want.width)}`);
    }
  });
});
