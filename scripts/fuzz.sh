#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build-fuzz/ and runs them.
#
#   scripts/fuzz.sh [seconds per target] [target...]
#
# Without targets, every one runs in turn (the CI smoke gives each a few seconds).
# Each run starts from the committed seeds in tests/fuzz/corpus/<target>/ and keeps what
# it finds in build-fuzz/corpus/<target>/, so long runs build on each other. A crash
# leaves its input in build-fuzz/findings/<target>/ and makes the script fail; replay it
# with  build-fuzz/fuzz/fuzz_<target> <file>. For long runs in the background:
#
#   nice -n 19 scripts/fuzz.sh 1800 playlist config
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVEMRO_FUZZ=ON -DVEMRO_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(ls tests/fuzz/corpus)
fi
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"
export SDL_AUDIODRIVER=dummy
# Each target writes its input to a scratch file, and the document targets save with fsync:
# on a disk they wait on it and use a fraction of a core. In memory they run at full speed.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch=$(mktemp -d /dev/shm/vemro-fuzz.XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
  export TMPDIR=$scratch
fi
# Leaks of the decoders' one-time set-up are no findings; everything else is.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  dict=()
  [ -f "tests/fuzz/$target.dict" ] && dict=(-dict="tests/fuzz/$target.dict")
  echo "== fuzz_$target for ${seconds}s"
  if ! build-fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" "$corpus" "tests/fuzz/corpus/$target" \
      > "build-fuzz/fuzz_$target.log" 2>&1; then
    failed=1
    tail -n 60 "build-fuzz/fuzz_$target.log"
  fi
  grep -E "^stat::number_of_executed_units|^stat::new_units_added|^Done" "build-fuzz/fuzz_$target.log" || true
done
exit $failed
