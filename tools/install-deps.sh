#!/usr/bin/env bash
# Installs the Debian packages that are missing for the given purpose:
#   run  - building and running the program (libspng for PNG files; SDL2 and
#          the Terminus font for the desktop window)
#   package - also what `cpack -G DEB` needs (dpkg-dev, file)
#   test - also the test tools (GoogleTest, giflib, ImageMagick, GraphicsMagick, netpbm,
#          GIMP for its batch mode, pngcheck, Pillow, tmux, clang,
#          the DOS form of the Terminus font, Xvfb and xdotool for the window,
#          xterm, mlterm, kitty, Konsole, foot and weston (foot's compositor,
#          shown on Xvfb), xwd (x11-apps) and the DejaVu font for the tests in
#          real terminal emulators, libsixel's sixel2png as a second
#          sixel decoder, dpkg-dev, file, man-db for the package test, acl
#          and attr (setfacl, getfacl and getfattr check that a rewritten file
#          keeps its ACL and extended attributes), and what web needs
#   web  - the web page: emscripten for the core in WebAssembly, Node.js and
#          npm for its PNG package, Chromium for its tests
set -eu
purpose=${1:-run}
packages="cmake ninja-build g++ make pkg-config libspng-dev libsdl2-dev xfonts-terminus"
if [ "$purpose" = package ]; then
  packages="$packages dpkg-dev file"
fi
if [ "$purpose" = web ] || [ "$purpose" = test ]; then
  packages="$packages emscripten chromium"
  # Node.js and npm may come from elsewhere than Debian (whose npm would
  # not install beside them): only a missing command is installed.
  command -v node >/dev/null || packages="$packages nodejs"
  command -v npm >/dev/null || packages="$packages npm"
fi
if [ "$purpose" = test ]; then
  packages="$packages dpkg-dev file man-db libgtest-dev libgmock-dev libbenchmark-dev libgif-dev imagemagick graphicsmagick netpbm gimp python3-pil tmux clang libclang-rt-dev gifsicle pngcheck xfonts-terminus-dos xvfb xdotool xterm mlterm kitty konsole foot weston x11-apps fonts-dejavu-core libsixel-bin acl attr"
fi
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
