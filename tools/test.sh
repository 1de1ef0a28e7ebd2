#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (and -Werror: a warning fails the run), and runs
# every test. Three steps run side by side:
#   - the tests (ctest) of the sanitizer build, every benchmark run once among them;
#   - a short run of every fuzz target (clang, libFuzzer, ASan, UBSan);
#   - the whole tree, tests included, built with clang++, the sanitizers and
#     -Werror, so it builds without a warning under both compilers;
#   - the web page built (tools/web.sh) and tested in Node and headless
#     Chromium against the sanitizer build's program.
# Then the clang build's tests run too, once the first step is done (the
# timing tests would not bear both runs at once).
# Each step's output goes to build-test/<step>.log and is shown when it fails.
set -eu
cd "$(dirname "$0")/.."
# Runs of the test command on one machine (from several checkouts) take
# turns, two at a time: the timing tests measure waits of 50-300 ms, which a
# machine running more than that at once stretches past their bounds. The
# lock is held by flock itself, never by the tests' own processes.
if [ -z "${AMBLE_TEST_SLOT:-}" ] && command -v flock >/dev/null; then
  locks="${TMPDIR:-/tmp}/amblecraft-test.$(id -u)"
  said=0
  while :; do
    for slot in 1 2; do
      status=0
      AMBLE_TEST_SLOT=$slot flock -n -o -E 75 "$locks.$slot.lock" bash tools/test.sh "$@" || status=$?
      [ "$status" = 75 ] || exit "$status"
    done
    [ "$said" = 1 ] || echo "test command: waiting for another run of it on this machine to end" >&2
    said=1
    sleep 5
  done
fi
# A compiler of the sanitizer builds takes up to 450 MB: build with as many
# jobs as the memory holds for the two runs that may share the machine.
if [ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] && [ -r /proc/meminfo ]; then
  memory_jobs=$(awk '/^MemTotal:/ { print int($2 / 1024 / 1024 / 2) }' /proc/meminfo)
  jobs=$(nproc)
  [ "$memory_jobs" -lt "$jobs" ] && jobs=$memory_jobs
  [ "$jobs" -lt 1 ] && jobs=1
  export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
fi
bash tools/install-deps.sh test
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAMBLE_SANITIZE=ON -DAMBLE_BENCH=ON -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build-test

fuzz() { bash tools/fuzz-campaign.sh --time 20 --parallel --build build-test/fuzz-build; }
clang_build() {
  cmake -S . -B build-test/clang-build -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DAMBLE_TESTS=ON -DAMBLE_SANITIZE=ON -DCMAKE_CXX_FLAGS=-Werror >/dev/null
  cmake --build build-test/clang-build
}
web() {
  AMBLE_WEB_OUT=build-test/web bash tools/web.sh
  AMBLE_WEB=build-test/web AMBLE_BIN=build-test/amblecraft node --test --test-concurrency=1 tests/web/
}
unit() { ctest --test-dir build-test --output-on-failure -j "$(nproc)"; }
clang_unit() { ctest --test-dir build-test/clang-build --output-on-failure -j "$(nproc)"; }

declare -A pids
for step in fuzz clang_build unit web; do
  "$step" >"build-test/$step.log" 2>&1 &
  pids[$step]=$!
done
status=0
for step in unit fuzz clang_build web; do
  if wait "${pids[$step]}"; then
    echo "== $step: passed"
  else
    echo "== $step: FAILED" >&2
    tail -n 200 "build-test/$step.log" >&2
    status=1
  fi
done
if [ "$status" = 0 ]; then
  if clang_unit >build-test/clang_unit.log 2>&1; then
    echo "== clang_unit: passed"
  else
    echo "== clang_unit: FAILED" >&2
    tail -n 200 build-test/clang_unit.log >&2
    status=1
  fi
fi
grep -E '^[0-9]+% tests passed|^Total Test time' build-test/unit.log build-test/clang_unit.log || true
exit $status
