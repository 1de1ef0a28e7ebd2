#!/usr/bin/env bash
# Builds the web page into build-web/ (installing what is missing first): the
# program's core compiled to WebAssembly with emscripten, the page's files,
# the PNG package it uses, and the demo game. Serve the folder with any
# static web server, for example:
#   python3 -m http.server -d build-web
# and open http://localhost:8000/.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${AMBLE_WEB_OUT:-$top/build-web}")
bash "$top/tools/install-deps.sh" web
# Debian's emscripten runs its optimizer with the node on the PATH, which
# needs Debian's JavaScript modules when it is not Debian's own node.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# emscripten keeps its cache beside itself, which only root may write: a
# user works on a copy of it of their own.
if [ -z "${EM_CACHE:-}" ] && [ ! -w /usr/share/emscripten/cache ]; then
  export EM_CACHE=$top/build-web-cache/emscripten
  [ -d "$EM_CACHE/sysroot" ] || { mkdir -p "$EM_CACHE" && cp -r /usr/share/emscripten/cache/. "$EM_CACHE/"; }
fi

# The core.
emcmake cmake -S "$top/web" -B "$top/build-web-cache/core" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build-web-cache/core" >/dev/null

# The PNG package, exactly as the lock file names it.
(cd "$top/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

# The demo game, made by the program's own fixture maker.
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAMBLE_TESTS=OFF >/dev/null
cmake --build "$top/build" --target make-demo-game >/dev/null

rm -rf "$out.new"
mkdir -p "$out.new/node_modules"
cp "$top"/web/*.html "$top"/web/*.css "$top"/web/*.js "$out.new/"
cp "$top/build-web-cache/core/amblecore.js" "$top/build-web-cache/core/amblecore.wasm" "$out.new/"
# Of each package, its manifest (for Node's module resolution) and its
# JavaScript modules.
for p in fast-png/lib fflate/esm iobuffer/lib; do
  (cd "$top/web/node_modules" && find "$p" \( -name '*.js' -o -name '*.mjs' \) -exec cp --parents {} "$out.new/node_modules" \;)
  cp "$top/web/node_modules/${p%/*}/package.json" "$out.new/node_modules/${p%/*}/"
done
"$top/build/make-demo-game" "$out.new/demo" "$out.new/demo/PED_INFO.CFG" >/dev/null
rm -f "$out.new/demo/PED_INFO.CFG"
(cd "$out.new/demo" && find . -type f ! -name manifest.json | sed 's|^\./||' | sort |
  awk 'BEGIN { printf "{\"files\": [" } { printf "%s\"%s\"", (NR > 1 ? ", " : ""), $0 } END { print "]}" }' >manifest.json)

# The service worker caches every file of the page; its cache is named after
# their contents, so a new build replaces the old cache.
(cd "$out.new" && find . -type f ! -name sw.js ! -path './demo/*' -printf '%P\n' | sort >/tmp/amble-web-files.$$)
files=$(awk '{ printf "%s\"%s\"", (NR > 1 ? ", " : ""), $0 }' /tmp/amble-web-files.$$)
version=$(cd "$out.new" && xargs sha256sum </tmp/amble-web-files.$$ | sha256sum | cut -c1-12)
rm -f /tmp/amble-web-files.$$
sed -e "s|^const CACHE = .*|const CACHE = \"amblecraft-$version\";|" \
    -e "/^const FILES = \[/,/^\];/c\\const FILES = [\"./\", $files];" "$top/web/sw.js" >"$out.new/sw.js"

rm -rf "$out"
mv "$out.new" "$out"
size=$(stat -c %s "$out/amblecore.wasm")
echo "web page in $out (the core: $size bytes); serve it with: python3 -m http.server -d $out"
