#!/usr/bin/env bash
# Configures the release preset, builds the benchmark programs and runs them.
# Extra arguments go to every benchmark program (e.g. --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release
# bench_window and bench_event_pump run below, each with arguments of its own.
targets=$(cmake --build --preset release --target help | sed -n 's/^\(bench_[a-z_]*\):.*/\1/p' |
  grep -vE '^bench_(window|event_pump)$' | sort -u)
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
echo "== bench_event_pump (the longest wait for window events: downloads, and the cleaning of a million posts)"
cmake --build --preset release -j "$(nproc)" --target bench_event_pump
build/release/bench/bench_event_pump
if cmake --build --preset release --target help | grep -q '^bench_window:'; then
  echo "== bench_window (1,000,000 generated posts, made once in build/release/big-forum)"
  cmake --build --preset release -j "$(nproc)" --target bench_window make_forum_table
  big=build/release/big-forum
  [ -f "$big/FORUM.DBF" ] || { mkdir -p "$big" && build/release/bench/make_forum_table "$big"; }
  build/release/bench/bench_window "$big" --keyword Opportunistic
fi
