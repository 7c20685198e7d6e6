#!/usr/bin/env bash
# Takes the screenshots of the code viewer, the translation window and the IP
# information box in docs/ under Xvfb: the real program's test with the
# services as loopback fakes saves the screen with each window open.
# POSTKEEP_BIN=folder uses the test program of an existing build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=${POSTKEEP_BIN:-}
if [ -z "$tests" ]; then
  bash scripts/deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target ui_tests postkeep
  tests=$PWD/build/release/tests/ui
fi
mkdir -p docs
POSTKEEP_SCREENSHOTS=$PWD/docs "$tests/ui_tests" --gtest_filter='RealProgramViewers.*'
ls docs/code-viewer.png docs/translate-window.png docs/ip-info.png
