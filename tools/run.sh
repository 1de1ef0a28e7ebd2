#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#   tools/run.sh              - in the current directory when it holds a
#                               PED_INFO.CFG, else on the bundled demo game
#   tools/run.sh -dir         - any switches are passed to the program
set -eu
here=$(pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-deps.sh" run
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAMBLE_TESTS=OFF >/dev/null
cmake --build "$top/build" >/dev/null
if [ -f "$here/PED_INFO.CFG" ] || [ "$#" -gt 0 ]; then
  cd "$here"
else
  # No game set up here: make the demo game once and run in its folder.
  if [ ! -f "$top/demo/PED_INFO.CFG" ]; then
    "$top/build/make-demo-game" "$top/demo/game" "$top/demo/PED_INFO.CFG"
  fi
  # The manual the program names lies beside the demo game.
  cp "$top/AMBLKIT.TXT" "$top/demo/"
  cd "$top/demo"
fi
exec "$top/build/amblecraft" "$@"
