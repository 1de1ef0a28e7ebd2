#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang, ASan and UBSan,
# and runs each one, starting from its seed corpus fuzz/corpus/<name>/.
#
#   tools/fuzz-campaign.sh                     # one hour per target
#   tools/fuzz-campaign.sh --time 20           # seconds per target (the CTest run)
#   tools/fuzz-campaign.sh --build DIR         # build folder (default build-fuzz)
#   tools/fuzz-campaign.sh --jobs N            # parallel fuzzing jobs per target
#   tools/fuzz-campaign.sh --only gif          # just one target
#   tools/fuzz-campaign.sh --parallel          # all targets at once
#
# New inputs that reach new code go to DIR/corpus/<name>/, not into the
# committed seeds; to keep some, minimise them into the seeds with
#   DIR/fuzz/<name>_fuzz -merge=1 fuzz/corpus/<name> DIR/corpus/<name>
# A crash, leak or timeout leaves DIR/artifacts/<name>/crash-... (or
# timeout-..., leak-...) and makes the script fail; replay one with
#   DIR/fuzz/<name>_fuzz DIR/artifacts/<name>/crash-...
# and add it as a regression test before fixing it.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
seconds=3600
jobs=1
only=""
together=0
while [ "$#" -gt 0 ]; do
  case "$1" in
    --time) seconds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --parallel) together=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

mkdir -p "$build"
build=$(cd "$build" && pwd)

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DAMBLE_FUZZ=ON -DAMBLE_TESTS=OFF -DAMBLE_SANITIZE=ON >/dev/null
cmake --build "$build"

# Runs one target; its status is that of the fuzzer.
run_target() {
  local target=$1 name=${1%_fuzz}
  local work="$build/corpus/$name" artifacts="$build/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  local seeds="$top/fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  local parallel=""
  [ "$jobs" -gt 1 ] && parallel="-jobs=$jobs -workers=$jobs"
  echo "== $target for ${seconds}s"
  if ! (cd "$build" && "$build/fuzz/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
      $parallel -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$work" $seeds 2>"$build/$name.log"); then
    echo "$target found a problem; see $build/$name.log and $artifacts/" >&2
    tail -40 "$build/$name.log" >&2
    return 1
  fi
  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added' "$build/$name.log" || true
}

status=0
pids=()
for source in "$top"/fuzz/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  name=${target%_fuzz}
  [ -n "$only" ] && [ "$only" != "$name" ] && continue
  if [ "$together" = 1 ]; then
    run_target "$target" &
    pids+=($!)
  else
    run_target "$target" || status=1
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
