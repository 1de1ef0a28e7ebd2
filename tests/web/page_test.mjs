// The page in headless Chromium (Debian's, driven by playwright-core): the
// demo game opened, frames stepped with the keys, the viewer's pixels
// against the program's PNG export, an export, an edited picture dropped
// and the PIX file it gives against the program's import, damaged files.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { top, web, serve, demoGame, amble, python, chromiumPath, chromiumArgs, decodePng as decode } from "./support.mjs";

const { chromium } = await import(join(top, "web/node_modules/playwright-core/index.mjs"));

let browser, server, page;
const exe = chromiumPath();

before(async () => {
  if (!exe) return;
  server = await serve(web);
  browser = await chromium.launch({ executablePath: exe, args: chromiumArgs() });
  page = await browser.newPage({ acceptDownloads: true });
  page.on("pageerror", (e) => console.log("page error:", e.message));
  await page.goto(server.url);
  await page.waitForSelector("body[data-ready='1']");
});

after(async () => {
  await browser?.close();
  server?.close();
});

const skip = exe ? false : "no chromium on the PATH (install Debian's chromium package)";

// The viewer's canvas as RGBA pixels, read from a screenshot of the page.
async function viewerPixels() {
  const box = await page.locator("#viewer").boundingBox();
  const clip = { x: Math.round(box.x), y: Math.round(box.y), width: Math.round(box.width), height: Math.round(box.height) };
  return decode(await page.screenshot({ clip }));
}

test("the demo game opens to the main view within a second", { skip }, async () => {
  const started = Date.now();
  await page.click("#demo");
  await page.waitForFunction(() => window.page.timings.demo !== undefined);
  // The page's own count, from the click to the frames listed and the first
  // one drawn, the demo game's 32 files fetched on the way.
  const ms = await page.evaluate(() => window.page.timings.demo);
  console.log(`main view of the demo game: ${ms.toFixed(1)} ms in the page (${Date.now() - started} ms with the test's own round trips)`);
  assert.ok(ms <= 1000, `${ms} ms`);
  const names = await page.$$eval("#peds li", (li) => li.map((l) => l.textContent.trim()));
  assert.equal(names.length, 31);
  assert.match(names[0], /^1\s+Old Granny$/);
});

test("the keys step through the frames and the viewer shows the program's pixels", { skip }, async () => {
  await page.selectOption("#scale", "3");
  await page.focus("#peds");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  const info = await page.textContent("#info");
  assert.match(info, /ZIM\.PIX\s+3\/5\s+ZIMWLK03\.PIX/);
  const game = demoGame();
  const out = join(game.dir, "png");
  mkdirSync(out);
  assert.equal(amble(["export", "zim", "ZIMWLK03", "--format", "png", "--opaque", "--out", out, "--game", game.game, "-q"]).status, 0);
  const cli = decode(readFileSync(join(out, "ZIMWLK03.PNG")));
  const shot = await viewerPixels();
  assert.equal(shot.width, cli.width * 3);
  assert.equal(shot.height, cli.height * 3);
  let wrong = 0;
  for (let y = 0; y < shot.height; ++y) {
    for (let x = 0; x < shot.width; ++x) {
      const c = cli.palette[cli.data[Math.floor(y / 3) * cli.width + Math.floor(x / 3)]];
      const o = (y * shot.width + x) * shot.channels;
      if (shot.data[o] !== c[0] || shot.data[o + 1] !== c[1] || shot.data[o + 2] !== c[2]) ++wrong;
    }
  }
  assert.equal(wrong, 0, `${wrong} pixels differ`);
  // The README's picture of the page, where asked for.
  if (process.env.AMBLE_WEB_SCREENSHOT) writeFileSync(process.env.AMBLE_WEB_SCREENSHOT, await page.screenshot());
});

test("E exports the frame as a download, byte for byte the program's BMP", { skip }, async () => {
  await page.selectOption("#format", "bmp");
  await page.focus("#frames");
  const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("e")]);
  assert.equal(download.suggestedFilename(), "ZIMWLK03.BMP");
  const game = demoGame();
  const out = join(game.dir, "bmp");
  mkdirSync(out);
  amble(["export", "zim", "ZIMWLK03", "--out", out, "--game", game.game, "-q"]);
  assert.ok(readFileSync(await download.path()).equals(readFileSync(join(out, "ZIMWLK03.BMP"))));
  assert.match(await page.textContent("#status"), /Exported To: ZIMWLK03\.BMP/);
});

test("the sheet and the animation download as the program writes them", { skip }, async () => {
  const names = [];
  page.on("download", (d) => names.push(d.suggestedFilename()));
  await page.selectOption("#format", "png");
  await page.click("#export-sheet");
  await page.click("#export-anim");
  await page.waitForFunction(() => document.querySelectorAll("#downloads li").length >= 4);
  await new Promise((ok) => setTimeout(ok, 200));
  assert.deepEqual(names.filter((n) => /sheet|anim/.test(n)).sort(), ["ZIM.anim.gif", "ZIM.sheet.json", "ZIM.sheet.png"]);
});

test("a dropped picture goes into its frame as the program's import puts it", { skip }, async () => {
  const game = demoGame();
  const dir = join(game.dir, "edit");
  mkdirSync(dir);
  amble(["export", "zim", "ZIMWLK02", "--out", dir, "--game", game.game, "-q"]);
  python(
    `import sys
from PIL import Image, ImageDraw
im = Image.open(sys.argv[1] + "/ZIMWLK02.BMP").convert("RGB")
ImageDraw.Draw(im).rectangle((3, 3, 12, 20), fill=(200, 40, 40))
im.save(sys.argv[1] + "/ZIMWLK02.PNG")`,
    [dir],
  );
  const picture = readFileSync(join(dir, "ZIMWLK02.PNG"));
  const pixPath = join(game.pixmap, "ZIM.PIX");
  const original = readFileSync(pixPath);
  assert.equal(amble(["import", pixPath, join(dir, "ZIMWLK02.PNG"), "--game", game.game, "-q"]).status, 0);
  const expected = readFileSync(pixPath);

  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.evaluate(async (bytes) => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(bytes)], "ZIMWLK02.PNG", { type: "image/png" }));
      document.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, [...picture]),
  ]);
  assert.equal(download.suggestedFilename(), "ZIM.PIX");
  assert.ok(readFileSync(await download.path()).equals(expected), "the page's ZIM.PIX is the program's");
  const status = await page.textContent("#status");
  assert.match(status, /Imported From ZIMWLK02\.PNG/);
  const ms = await page.evaluate(() => page.timings.import);
  console.log(`import of one frame in the page: ${ms.toFixed(1)} ms`);
  assert.ok(ms <= 50, `${ms} ms`);
  // The backup holds the file from before the first import.
  const bak = await page.evaluate(() => [...page.folder.files.get("DATA/PIXELMAP/ZIM.BAK")]);
  assert.ok(Buffer.from(bak).equals(original));
});

test("R restores the frame from the backup", { skip }, async () => {
  await page.focus("#frames");
  await page.keyboard.press("r");
  assert.match(await page.textContent("#status"), /ZIM\.PIX Restored from backup\./);
  const pix = await page.evaluate(() => [...page.pix]);
  const bak = await page.evaluate(() => [...page.folder.files.get("DATA/PIXELMAP/ZIM.BAK")]);
  assert.deepEqual(pix, bak);
});

test("damaged files give messages, not a broken page", { skip }, async () => {
  const status = await page.evaluate(async () => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array([71, 73, 70, 56, 57, 97, 1])], "ZIMWLK01.GIF"));
    document.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    await new Promise((ok) => setTimeout(ok, 200));
    return document.getElementById("status").textContent;
  });
  assert.match(status, /ZIMWLK01/);
  const damaged = await page.evaluate(() => {
    try {
      window.amble.frames(new Uint8Array([0, 0, 0, 0x12, 0, 0, 0, 8, 9, 9]));
      return "listed";
    } catch (e) {
      return e.message;
    }
  });
  assert.notEqual(damaged, "listed");
  // The page still works.
  await page.focus("#frames");
  await page.keyboard.press("ArrowDown");
  assert.match(await page.textContent("#info"), /ZIMWLK0/);
});

test("a sheet of larger cells dropped with Resize gives the PIX file of import --sheet --resize", { skip }, async () => {
  const game = demoGame();
  const pixPath = join(game.pixmap, "ZIM.PIX");
  writeFileSync(pixPath, Buffer.from(await page.evaluate(() => [...page.folder.files.get("DATA/PIXELMAP/ZIM.PIX")])));
  const dir = join(game.dir, "sheet");
  mkdirSync(dir);
  assert.equal(amble(["export", pixPath, "--sheet", "--out", dir, "--game", game.game, "-q"]).status, 0);
  // Pillow doubles the picture, in true colour, and the cells in the description.
  python(
    `import json, sys
from PIL import Image
png, described = sys.argv[1] + "/ZIM.sheet.png", sys.argv[1] + "/ZIM.sheet.json"
im = Image.open(png)
im.convert("RGBA").resize((2 * im.width, 2 * im.height), Image.NEAREST).save(png)
d = json.load(open(described))
for c in d["frames"]:
    c["frame"] = {k: 2 * v for k, v in c["frame"].items()}
d["meta"]["size"] = {"w": 2 * im.width, "h": 2 * im.height}
json.dump(d, open(described, "w"))`,
    [dir],
  );
  const [png, json] = [readFileSync(join(dir, "ZIM.sheet.png")), readFileSync(join(dir, "ZIM.sheet.json"))];
  const r = amble(["import", pixPath, "--sheet", join(dir, "ZIM.sheet.png"), "--resize", "--game", game.game, "-q"]);
  assert.equal(r.status, 0, r.stderr);
  await page.check("#resize");
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.evaluate(async ([a, b]) => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(a)], "ZIM.sheet.png", { type: "image/png" }));
      dt.items.add(new File([new Uint8Array(b)], "ZIM.sheet.json", { type: "application/json" }));
      document.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, [[...png], [...json]]),
  ]);
  await page.uncheck("#resize");
  assert.equal(download.suggestedFilename(), "ZIM.PIX");
  assert.ok(readFileSync(await download.path()).equals(readFileSync(pixPath)), "the page's ZIM.PIX is the program's");
  // What the colour match did, once for the sheet, as after a single picture.
  assert.match(await page.textContent("#status"), /ZIM\.sheet\.png: frames 1, 2, 3, 4, 5 imported \(colours matched to the game palette\)/);
});

test("the page works offline once loaded", { skip }, async () => {
  const context = page.context();
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await page.waitForSelector("body[data-ready='1']");
  await context.setOffline(true);
  await page.reload();
  await page.waitForSelector("body[data-ready='1']", { timeout: 5000 });
  await page.click("#demo");
  await page.waitForFunction(() => document.querySelectorAll("#frames tbody tr").length > 0);
  await context.setOffline(false);
});
