#!/usr/bin/env bash
# Configures build/ (once, or again when CMake options are given) and builds it.
#   scripts/build.sh [-DOPTION=VALUE...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ] || [ $# -gt 0 ]; then cmake -S . -B build -G Ninja "$@"; fi
cmake --build build
