#!/usr/bin/env bash
# The command line never loads SDL2: not linked to the program, and not
# loaded at run time by --version, --help, list or frames (ld.so names every
# file it maps). The window's module links it, which shows the check can see
# it; a missing module, or a module whose SDL2 is missing, is named in
# --window's message.
# Usage: no_sdl_test.sh PROGRAM DEMO_MAKER [MODULE]
set -eu
program=$1
demo_maker=$2
module=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "no-SDL test: $*" >&2; exit 1; }

ldd "$program" | grep -qi sdl && fail "the program is linked to SDL: $(ldd "$program" | grep -i sdl)"
if [ -n "$module" ]; then
    ldd "$module" | grep -q 'libSDL2' || fail "the window's module shows no SDL2; this check would see nothing"
fi

"$demo_maker" "$scratch/game" "$scratch/PED_INFO.CFG" >/dev/null
loaded() {  # ARGS...: the files ld.so maps for one run, in the game folder
    (cd "$scratch" && LD_DEBUG=files "$program" "$@" 2>&1 >/dev/null | grep -o 'file=[^ ]*' | sort -u)
}
for run in --version --help list "frames ZIM"; do
    # shellcheck disable=SC2086
    files=$(loaded $run)
    [ -n "$files" ] || fail "LD_DEBUG named no file for $run; the check would see nothing"
    grep -qi sdl <<<"$files" && fail "$run loads SDL: $(grep -i sdl <<<"$files" | tr '\n' ' ')"
done

[ -n "$module" ] || exit 0
# The program alone, without its module.
mkdir "$scratch/alone"
cp "$program" "$scratch/alone/amblecraft"
status=0
(cd "$scratch" && "$scratch/alone/amblecraft" --window) >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
[ "$status" = 2 ] || fail "--window without the module: status $status"
grep -q "^amblecraft: cannot open a window: its module amblecraft-window.so is not installed" "$scratch/err" ||
    fail "--window without the module says: $(cat "$scratch/err")"

# The module beside it, asking for an SDL2 that is not there.
mkdir "$scratch/nosdl"
cp "$program" "$scratch/nosdl/amblecraft"
/usr/bin/python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
assert b"libSDL2-2.0.so.0" in data
open(sys.argv[2], "wb").write(data.replace(b"libSDL2-2.0.so.0", b"libSDL2-2.0.so.X"))
' "$module" "$scratch/nosdl/amblecraft-window.so"
status=0
(cd "$scratch" && "$scratch/nosdl/amblecraft" --window) >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
[ "$status" = 2 ] || fail "--window without SDL2: status $status"
grep -q "^amblecraft: cannot open a window: its module could not be loaded (it needs SDL2, libsdl2-2.0-0): .*libSDL2-2.0.so.X" \
    "$scratch/err" || fail "--window without SDL2 says: $(cat "$scratch/err")"
echo "no SDL2 in the command line's runs"
