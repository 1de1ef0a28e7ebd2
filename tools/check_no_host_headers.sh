#!/usr/bin/env bash
# Fails when a file outside host/ includes a POSIX, terminal or window header:
# the program's parts talk only to the emulated PC and the DOS file services.
set -u
root=${1:-.}
pattern='#[[:space:]]*include[[:space:]]*<(unistd|termios|fcntl|poll|signal|dirent|pthread|curses|ncurses|term|X11/[^>]*|SDL[^>]*|sys/[^>]*|sched|dlfcn|pwd|grp|spawn|aio|mqueue|semaphore|wait|utime|glob|fnmatch)\.h>|#[[:space:]]*include[[:space:]]*<csignal>'
hits=$(grep -rnE "$pattern" "$root"/app "$root"/peds "$root"/screen "$root"/convert "$root"/dos 2>/dev/null)
if [ -n "$hits" ]; then
  echo "host headers used outside host/:" >&2
  echo "$hits" >&2
  exit 1
fi
echo "no host headers outside host/"
