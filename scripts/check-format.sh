#!/usr/bin/env bash
# Fails when a C or C++ file of source/, tests/ or bench/ is not laid out as .clang-format
# says; `git ls-files source tests bench | grep -E '\.(c|cpp|h)$' | xargs clang-format -i`
# mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files source tests bench | grep -E '\.(c|cpp|h)$' | xargs clang-format --dry-run -Werror
