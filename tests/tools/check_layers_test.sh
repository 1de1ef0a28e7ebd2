#!/usr/bin/env bash
# The layer check passes on the tree and fails on a tree with one wrong
# include: an upward include between folders, and a host header in a part;
# and on a command-line file that takes the program.
set -u
src=$1
check="$src/tools/check_layers.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$check" "$src" >/dev/null || fail "the tree itself does not pass"

make_tree() {
  rm -rf "$scratch/tree"
  for d in dos machine peds convert ui app host; do mkdir -p "$scratch/tree/$d"; done
  printf '#include "machine/pc.h"\n#include "dos/files.h"\n' >"$scratch/tree/peds/ok.h"
  printf '#include "peds/ok.h"\n#include <unistd.h>\n' >"$scratch/tree/host/ok.cpp"
}

make_tree
bash "$check" "$scratch/tree" >/dev/null || fail "a well-layered tree is refused"

make_tree
printf '#include "ui/panels.h"\n' >"$scratch/tree/peds/wrong.h"
out=$(bash "$check" "$scratch/tree" 2>&1) && fail "an upward include passes"
grep -q 'peds/wrong.h' <<<"$out" || fail "the upward include is not named: $out"

make_tree
printf '#include <termios.h>\n' >"$scratch/tree/convert/wrong.cpp"
out=$(bash "$check" "$scratch/tree" 2>&1) && fail "a host header in a part passes"
grep -q 'convert/wrong.cpp' <<<"$out" || fail "the host header is not named: $out"

make_tree
printf 'int runList(Program& program);\n' >"$scratch/tree/app/cli_wrong.cpp"
out=$(bash "$check" "$scratch/tree" 2>&1) && fail "the program in the command line passes"
grep -q 'app/cli_wrong.cpp' <<<"$out" || fail "the command-line file is not named: $out"

echo "layer check: passes the tree, refuses both wrong includes and the program in the command line"
