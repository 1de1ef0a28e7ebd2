#!/usr/bin/env bash
# Checks the layering of the program's folders. Each layer includes only
# itself and the layers below it:
#
#   host/     the Linux machine: files, terminal, window, main()
#   app/      start-up, main loop, exit screen, command line
#   ui/       text panels and frame viewer
#   convert/  codecs and the file commands
#   peds/     catalogue, editor state, the PIX walk, palettes
#   machine/  the emulated PC
#   dos/      file services
#
# and no folder but host/ includes a POSIX, terminal or window header. The
# command line (app/cli_*) works on the files and the PIX model: it names
# no Program and no emulated PC.
# Usage: check_layers.sh [ROOT]; exits 1 and lists the offending lines.
set -u
root=${1:-.}
layers=(dos machine peds convert ui app host)

rank() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
  echo -1
}

status=0
for layer in "${layers[@]}"; do
  [ -d "$root/$layer" ] || continue
  own=$(rank "$layer")
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    target=${hit#*\"}
    target=${target%%\"*}
    folder=${target%%/*}
    [ "$folder" = "$target" ] && continue  # a header beside the includer
    theirs=$(rank "$folder")
    if [ "$theirs" -gt "$own" ]; then
      echo "upward include: $hit" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$root/$layer" 2>/dev/null)
done

host='#[[:space:]]*include[[:space:]]*<(unistd|termios|fcntl|poll|signal|dirent|pthread|curses|ncurses|term|X11/[^>]*|SDL[^>]*|sys/[^>]*|sched|dlfcn|pwd|grp|spawn|aio|mqueue|semaphore|wait|utime|glob|fnmatch)\.h>|#[[:space:]]*include[[:space:]]*<csignal>'
for layer in "${layers[@]}"; do
  [ "$layer" = host ] && continue
  [ -d "$root/$layer" ] || continue
  hits=$(grep -rnE "$host" "$root/$layer" 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "host header outside host/:" >&2
    echo "$hits" >&2
    status=1
  fi
done

if [ -d "$root/app" ]; then
  hits=$(grep -HnwE 'Program|Pc|Frontend|UnseenFrontend' "$root"/app/cli_* 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "the program or the emulated PC in the command line:" >&2
    echo "$hits" >&2
    status=1
  fi
fi

[ "$status" = 0 ] && echo "layers point one way; no host headers outside host/; the command line on values"
exit "$status"
