#!/usr/bin/env bash
# Installs what is missing, builds under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then builds the
# libraries, the CLI and the desktop program optimised, warnings counted as
# errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset debug
cmake --build --preset debug -j "$(nproc)"
ctest --preset debug -j "$(nproc)"
# The optimised build of the programs: some warnings show only there.
cmake --preset release -B build/release-check -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build/release-check -j "$(nproc)" --target postkeep-cli postkeep
