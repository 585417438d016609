#!/usr/bin/env bash
# Builds the Debian package build/package/vemro_<version>_<arch>.deb; install it with
#   sudo apt-get install ./build/package/vemro_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
cpack --config build/CPackConfig.cmake -B build/package
ls build/package/vemro_*.deb
