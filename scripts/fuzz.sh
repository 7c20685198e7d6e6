#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 and runs each for a while,
# starting from the seeds in fuzz/corpus/<target>. Ends with status 1 when a
# target finds a fault (its input is kept in build/fuzz/findings/<target>).
#   bash scripts/fuzz.sh [SECONDS-PER-TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD  # absolute paths: a target may change its working directory
seconds=${1:-300}
bash scripts/deps.sh
for p in clang-16 libclang-rt-16-dev; do
  dpkg -s "$p" >/dev/null 2>&1 || { apt-get update -qq; DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$p"; }
done
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"
status=0
for target in "$root"/build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$root/build/fuzz/corpus/$name
  findings=$root/build/fuzz/findings/$name
  log=$root/build/fuzz/$name.log
  mkdir -p "$corpus" "$findings"
  options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/")
  [ -f "fuzz/$name.dict" ] && options+=(-dict="$root/fuzz/$name.dict")
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  echo "== $name for ${seconds}s"
  if "$target" "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log"
  else
    echo "!! $name found a fault (input in $findings, log in $log):"
    grep -E 'ERROR|SUMMARY|Test unit written|stat::number_of_executed_units' "$log" || tail -n 20 "$log"
    status=1
  fi
done
exit "$status"
