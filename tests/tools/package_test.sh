#!/usr/bin/env bash
# Installs the program as a user would, from the build folder given: with
# `cmake --install` into a scratch prefix, and as the Debian package that
# `cpack -G DEB` makes, installed with dpkg into a root of its own. Checks
# that it runs, that its man page renders, that the manual is there, and
# that the bash completion offers the verbs, options and catalogue names.
# Usage: package_test.sh BUILD_DIR DEMO_MAKER
set -eu
build=$(cd "$1" && pwd)
demo_maker=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }
version=$("$build/amblecraft" --version)  # "amblecraft 1.0.0"

# The man page shows the program's version, read from the source tree as
# installed.
source_page=$(cd "$(dirname "$0")/../.." && pwd)/packaging/amblecraft.1
MANWIDTH=80 man -l "$source_page" 2>/dev/null | grep -qF "$version" || fail "$source_page does not show $version"

check_tree() {  # ROOT PREFIX: the installed files under ROOT/PREFIX
    local top=$1$2
    [ -x "$top/bin/amblecraft" ] || fail "no $top/bin/amblecraft"
    "$top/bin/amblecraft" --version | grep -q '^amblecraft [0-9]' || fail "--version of $top/bin/amblecraft"
    local page
    page=$(MANWIDTH=80 man -l "$top/share/man/man1/amblecraft.1.gz" 2>"$scratch/man.err") || fail "man -l failed"
    [ -s "$scratch/man.err" ] && fail "man warned: $(cat "$scratch/man.err")"
    grep -qF "$version" <<<"$page" || fail "the installed man page does not show $version"
    for heading in NAME SYNOPSIS VERBS OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
        grep -q "^$heading" <<<"$page" || fail "man page has no $heading section"
    done
    for doc in AMBLKIT.TXT copyright changelog.gz; do
        [ -f "$top/share/doc/amblecraft/$doc" ] || fail "no $doc in $top/share/doc/amblecraft"
    done
    gzip -t "$top/share/doc/amblecraft/changelog.gz" || fail "changelog.gz is not gzip"
    [ -f "$top/share/bash-completion/completions/amblecraft" ] || fail "no bash completion in $top"
    # The window's module, when it was built, where the program finds it:
    # without a display, --window gets as far as asking SDL for one.
    if [ -f "$build/amblecraft-window.so" ]; then
        [ -n "$(find "$top" -path '*/lib*/amblecraft/amblecraft-window.so')" ] || fail "no window module under $top"
        local said
        said=$(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$top/bin/amblecraft" --window 2>&1 </dev/null) &&
            fail "--window of $top/bin/amblecraft without a display succeeded"
        grep -q "^amblecraft: cannot open a window: no display" <<<"$said" ||
            fail "--window of $top/bin/amblecraft without a display says: $said"
    fi
}

complete_words() {  # COMPLETION_FILE WORD...: what completing the last word offers
    local file=$1
    shift
    bash -c '
        source "$0"
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _amblecraft
        printf "%s\n" "${COMPREPLY[@]}" | sort
    ' "$file" "$@"
}

# 1. cmake --install into a prefix.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix" ""

# 2. The Debian package, installed with dpkg into an empty root (a fresh
# dpkg database); where dpkg cannot install there, unpacked with dpkg -x.
(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) ||
    fail "cpack -G DEB failed: $(cat "$scratch/cpack.log")"
deb=$(ls "$scratch"/pkg/amblecraft_*.deb)
dpkg-deb --field "$deb" Package | grep -qx amblecraft || fail "package name"
dpkg-deb --field "$deb" Depends | grep -q libc6 || fail "no libc6 among the dependencies"
if [ -f "$build/amblecraft-window.so" ]; then
    dpkg-deb --field "$deb" Depends | grep -q libsdl2 || fail "no SDL2 among the dependencies of the window's module"
fi
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
if dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb" >/dev/null 2>&1; then
    dpkg --root="$root" -L amblecraft | grep -qx /usr/bin/amblecraft || fail "dpkg -L lists no /usr/bin/amblecraft"
else
    dpkg -x "$deb" "$root"
fi
check_tree "$root" /usr

# 3. The completion, as installed.
completion=$root/usr/share/bash-completion/completions/amblecraft
[ "$(complete_words "$completion" amblecraft ex)" = export ] || fail "verb completion"
verbs=$("$root/usr/bin/amblecraft" --help | awk '/^Verbs:/ { on = 1; next } /^$/ { on = 0 } on { print $1 }' | sort)
[ "$(cd "$scratch" && complete_words "$completion" amblecraft '' | grep -v '^-')" = "$verbs" ] ||
    fail "the completion's verbs are not those of --help: $verbs"
[ "$(complete_words "$completion" amblecraft export zim --fo)" = --format ] || fail "option completion"
[ "$(complete_words "$completion" amblecraft export zim --format '')" = "$(printf 'bmp\ngif\npng')" ] ||
    fail "--format completion"
# --opt=value, which bash splits at the "=".
[ "$(complete_words "$completion" amblecraft export zim --format = g)" = gif ] || fail "--format=VALUE completion"
# File names holding spaces come whole; an import is offered every picture it reads.
mkdir "$scratch/edits dir"
touch "$scratch/edits dir/A.GIF" "$scratch/edits dir/b.png" "$scratch/edits dir/C.BMP" "$scratch/edits dir/notes.txt"
offered=$(cd "$scratch" && complete_words "$completion" amblecraft import zim 'edits dir/' | tr '\n' '|')
[ "$offered" = "edits dir/A.GIF|edits dir/C.BMP|edits dir/b.png|" ] || fail "pictures to import offered: $offered"
"$demo_maker" "$scratch/game" "$scratch/PED_INFO.CFG" >/dev/null
mkdir "$scratch/empty"
offered=$(cd "$scratch/empty" && complete_words "$completion" amblecraft frames '' | tr '\n' ' ')
listed=$("$root/usr/bin/amblecraft" list --game "$scratch/game" | awk '{ print tolower($NF == "missing" ? $(NF - 1) : $(NF - 2)) }' | sort | sed 's/\.pix$//' | tr '\n' ' ')
[ "$offered" = "$listed" ] || fail "catalogue names offered: $offered; listed: $listed"
frames=$(cd "$scratch" && PATH="$root/usr/bin:$PATH" complete_words "$completion" amblecraft export zim 'ZIMWLK0' | tr '\n' ' ')
[ "$frames" = "ZIMWLK01 ZIMWLK02 ZIMWLK03 ZIMWLK04 ZIMWLK05 " ] || fail "frame names offered: $frames"
frames=$(cd "$scratch/empty" && PATH="$root/usr/bin:$PATH" complete_words "$completion" amblecraft --game = "$scratch/game" export zim 'ZIMWLK02' | tr '\n' ' ')
[ "$frames" = "ZIMWLK02 " ] || fail "frame names offered with --game=DIR: $frames"
# A PIX file by its path, typed with a backslash before its space or in quotes.
cp "$scratch/game/DATA/PIXELMAP/ZIM.PIX" "$scratch/edits dir/"
for typed in 'edits\ dir/ZIM.PIX' '"edits dir/ZIM.PIX"'; do
    frames=$(cd "$scratch" && PATH="$root/usr/bin:$PATH" complete_words "$completion" amblecraft export "$typed" 'ZIMWLK03')
    [ "$frames" = ZIMWLK03 ] || fail "frame names offered for $typed: $frames"
done
echo "installed with cmake --install and from $(basename "$deb"): runs, man page renders, completion works"
