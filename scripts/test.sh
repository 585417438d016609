#!/usr/bin/env bash
# Does the player work? Sets everything up, checks the layout of the code, builds and runs
# every test (a few minutes on two cores, cold).
#
#   scripts/test.sh          the quick check: packages, format, build, ctest
#   scripts/test.sh --all    what CI runs: the quick check with warnings as errors, the suite
#                            again with nothing of this shell's environment, the suite under
#                            AddressSanitizer + UndefinedBehaviorSanitizer and under
#                            ThreadSanitizer (clang, without benchmarks), and a short run of
#                            every fuzz target
#   VEMRO_FUZZ_SECONDS=n     seconds per fuzz target under --all (default 10; 0 skips it)
set -euo pipefail
cd "$(dirname "$0")/.."
all=0
case "${1:-}" in
  "") ;;
  --all) all=1 ;;
  *) echo "usage: scripts/test.sh [--all]" >&2; exit 2 ;;
esac

# Runs one phase: a line when it starts, one with its time and result when it ends; the
# first phase that fails ends the run with its exit code.
phase() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "==> $name"
  "$@" || status=$?
  local took=$((SECONDS - start))
  if [ "$status" -ne 0 ]; then
    echo "==> $name: FAILED (exit $status) after $((took / 60))m$((took % 60))s"
    exit "$status"
  fi
  echo "==> $name: passed in $((took / 60))m$((took % 60))s"
}

# The suite of build/ in an empty folder, with only PATH, HOME and a runtime folder of its
# own: no locale, display, session bus or setting of the developer's shell can help it pass.
bare_suite() {
  local fresh status=0
  fresh=$(mktemp -d)
  mkdir -m 700 "$fresh/run"
  (cd "$fresh" && env -i PATH="$PATH" HOME="$HOME" XDG_RUNTIME_DIR="$fresh/run" \
    ctest --test-dir "$OLDPWD/build" --output-on-failure -j2) || status=$?
  rm -rf "$fresh"
  return "$status"
}

# The suite under a sanitizer, in build-<name>; Excluded: a ctest -E pattern.
sanitized_suite() {
  local name=$1 sanitize=$2 excluded=$3 dir=build-$1
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DVEMRO_SANITIZE="$sanitize" \
    -DVEMRO_BUILD_BENCH=OFF -DVEMRO_WERROR=ON >/dev/null &&
    cmake --build "$dir" &&
    ctest --test-dir "$dir" --output-on-failure -j2 --timeout 600 ${excluded:+-E "$excluded"}
}

phase "packages" scripts/deps.sh
phase "format" scripts/check-format.sh
if [ "$all" = 1 ]; then
  phase "build (warnings are errors)" scripts/build.sh -DVEMRO_WERROR=ON
else
  phase "build" scripts/build.sh
fi
phase "tests" ctest --test-dir build --output-on-failure -j2
[ "$all" = 1 ] || exit 0

phase "tests without the shell's environment" bare_suite

# A finding fails the test that made it; leaks of libraries' one-time set-up are no findings.
# An allocation that cannot be met returns null, as it does without the sanitizer: the
# drawing tests ask for an image too large to allocate.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 allocator_may_return_null=1 suppressions=$PWD/scripts/tsan.supp"
phase "tests under ASan+UBSan" sanitized_suite asan address,undefined ""
# ThreadSanitizer cannot see the synchronisation inside Debian's Qt, which is not built with
# it: Qt Quick's loader thread and Qt's queued calls between threads read as races. Under it
# run everything but the scenes and the real program (their threads are covered by the
# component tests). Nor is libpulse, which hands the mutexes it makes on first use from
# thread to thread through atomics TSan cannot see: TSan reports a race inside libpulse
# itself and, halting on it, hangs the test until its timeout. The player's own locks nest
# under libpulse's loop lock in one order only, and nothing waits on the server; the
# sound-server output's tests run in the other two builds.
phase "tests under TSan" sanitized_suite tsan thread "EndToEnd|MainWindowScene|PulseOutput"

seconds=${VEMRO_FUZZ_SECONDS:-10}
if [ "$seconds" -gt 0 ]; then phase "fuzzing (${seconds}s a target)" scripts/fuzz.sh "$seconds"; fi
