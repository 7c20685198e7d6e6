#!/usr/bin/env bash
# Configures the release preset, builds the benchmark programs and runs them.
# Extra arguments go to every benchmark program (e.g. --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release
# bench_window runs below, on a generated table of a million posts.
targets=$(cmake --build --preset release --target help | sed -n 's/^\(bench_[a-z_]*\):.*/\1/p' | grep -v '^bench_window$' | sort -u)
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
if cmake --build --preset release --target help | grep -q '^bench_window:'; then
  echo "== bench_window (1,000,000 generated posts, made once in build/release/big-forum)"
  cmake --build --preset release -j "$(nproc)" --target bench_window make_forum_table
  big=build/release/big-forum
  [ -f "$big/FORUM.DBF" ] || { mkdir -p "$big" && build/release/bench/make_forum_table "$big"; }
  build/release/bench/bench_window "$big" --keyword Opportunistic
fi
