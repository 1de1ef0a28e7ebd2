#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#   tools/run.sh              - in the current directory when it holds a
#                               PED_INFO.CFG, else on the bundled demo game
#   tools/run.sh -dir         - any switches are passed to the program
#   tools/run.sh --window     - the same in a desktop window (alone, it too
#                               starts on the demo game when there is no
#                               PED_INFO.CFG here)
set -eu
here=$(pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-deps.sh" run
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAMBLE_TESTS=OFF >/dev/null
cmake --build "$top/build" >/dev/null
# Arguments other than the window's own options (--window, --aspect X).
others=0
skip=0
for a in "$@"; do
  if [ "$skip" = 1 ]; then skip=0; continue; fi
  case "$a" in
    --window | --aspect=*) ;;
    --aspect) skip=1 ;;
    *) others=1 ;;
  esac
done
# An empty PED_INFO.CFG (a set-up that was interrupted) sets up no game.
if [ -s "$here/PED_INFO.CFG" ] || [ "$others" = 1 ]; then
  cd "$here"
else
  # No game set up here: make the demo game once and run in its folder.
  if [ ! -s "$top/demo/PED_INFO.CFG" ]; then
    "$top/build/make-demo-game" "$top/demo/game" "$top/demo/PED_INFO.CFG"
  fi
  # The manual the program names lies beside the demo game.
  cp "$top/AMBLKIT.TXT" "$top/demo/"
  cd "$top/demo"
fi
exec "$top/build/amblecraft" "$@"
