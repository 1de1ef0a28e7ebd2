// What the web tests share: the built page (AMBLE_WEB, default build-web),
// the program (AMBLE_BIN) as the reference, a scratch folder, a static
// server for the page.
import { execFileSync, spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, existsSync, cpSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, extname, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

export const top = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const web = resolve(process.env.AMBLE_WEB || join(top, "build-web"));
export const bin = resolve(process.env.AMBLE_BIN || join(top, "build/amblecraft"));

// The PNG reader the page itself uses (an independent one: not ours).
export const { decode: decodePng } = await import(join(web, "node_modules/fast-png/lib/index.js"));

export async function loadCore() {
  const { load } = await import(join(web, "amblecraft.js"));
  return load({ wasmBinary: readFileSync(join(web, "amblecore.wasm")) });
}

// A fresh copy of the demo game: { dir, game, pixmap, palette }.
export function demoGame() {
  const dir = mkdtempSync(join(tmpdir(), "amble-web-"));
  cpSync(join(web, "demo"), join(dir, "game"), { recursive: true });
  const pixmap = join(dir, "game/DATA/PIXELMAP");
  return { dir, game: join(dir, "game"), pixmap, palette: join(dir, "game/DATA/REG/PALETTES/DRRENDER.PAL") };
}

export function pixFiles(game) {
  return readdirSync(game.pixmap).filter((f) => f.endsWith(".PIX")).sort();
}

// Runs the program; { status, stdout, stderr }.
export function amble(args, options = {}) {
  const r = spawnSync(bin, args, { encoding: options.encoding ?? "utf8", cwd: options.cwd, input: "" });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

export function python(code, args = []) {
  return execFileSync("/usr/bin/python3", ["-c", code, ...args], { encoding: "utf8" });
}

const types = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm", ".json": "application/json" };

// Serves `root` on a free port of localhost: { url, close, requests }.
export function serve(root) {
  const requests = [];
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    requests.push(path);
    let file = join(root, path);
    if (!file.startsWith(root)) return res.writeHead(403).end();
    if (path.endsWith("/")) file = join(file, "index.html");
    if (!existsSync(file)) return res.writeHead(404).end();
    res.writeHead(200, { "content-type": types[extname(file)] || "application/octet-stream" });
    res.end(readFileSync(file));
  });
  return new Promise((ok) =>
    server.listen(0, "127.0.0.1", () =>
      ok({ url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => server.close() }),
    ),
  );
}

// Debian's Chromium, or the one AMBLE_CHROMIUM names.
export function chromiumPath() {
  if (process.env.AMBLE_CHROMIUM) return process.env.AMBLE_CHROMIUM;
  const r = spawnSync("sh", ["-c", "command -v chromium || command -v chromium-browser"], { encoding: "utf8" });
  return r.stdout.trim() || null;
}

export function chromiumArgs() {
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return args;
}
