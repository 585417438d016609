#!/usr/bin/env bash
# Sets everything up, checks the layout of the code, builds and runs every test: the
# ordinary build, then the whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer and under
# ThreadSanitizer (clang, without benchmarks), then a short run of every fuzz target.
#   VEMRO_SKIP_SANITIZERS=1  only the ordinary build and its tests
#   VEMRO_FUZZ_SECONDS=n     seconds per fuzz target (default 10; 0 skips the fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/check-format.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j2
[ "${VEMRO_SKIP_SANITIZERS:-0}" = 1 ] && exit 0

# A finding fails the test that made it; leaks of libraries' one-time set-up are no findings.
# An allocation that cannot be met returns null, as it does without the sanitizer: the
# drawing tests ask for an image too large to allocate.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 allocator_may_return_null=1 suppressions=$PWD/scripts/tsan.supp"
# ThreadSanitizer cannot see the synchronisation inside Debian's Qt, which is not built with
# it: Qt Quick's loader thread and Qt's queued calls between threads read as races. Under it
# run everything but the scenes and the real program (their threads are covered by the
# component tests); under ASan+UBSan run everything.
for build in "asan:address,undefined:" "tsan:thread:EndToEnd|MainWindowScene"; do
  IFS=: read -r name sanitize excluded <<<"$build"
  dir=build-$name
  [ -f "$dir/build.ninja" ] || CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja \
    -DVEMRO_SANITIZE="$sanitize" -DVEMRO_BUILD_BENCH=OFF
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j2 --timeout 600 ${excluded:+-E "$excluded"}
done

seconds=${VEMRO_FUZZ_SECONDS:-10}
if [ "$seconds" -gt 0 ]; then scripts/fuzz.sh "$seconds"; fi
