#!/usr/bin/env bash
# Configures the release preset, builds the benchmark programs and runs them.
# Extra arguments go to every benchmark program (e.g. --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release
targets=$(cmake --build --preset release --target help | sed -n 's/^\(bench_[a-z_]*\):.*/\1/p' | sort -u)
if [ -z "$targets" ]; then
  echo "no benchmark programs" >&2
  exit 1
fi
cmake --build --preset release -j "$(nproc)" --target $targets
for t in $targets; do
  echo "== $t"
  "build/release/bench/$t" "$@"
done
echo "== download (bench/download_bench.sh)"
bash bench/download_bench.sh
