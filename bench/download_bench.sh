#!/usr/bin/env bash
# Download speed and memory against the sample forum on 127.0.0.1.
#
# Speed: 300 topics of 1 to 3 pages with 50 ms added to every request, mirrored
# with --jobs 1 and --jobs 4, and wget fetching the same pages one after the
# other as the sequential yardstick (farm-bench when present, else one timed
# run each). Goals: --jobs 4 at least 3.5 times as fast as --jobs 1; --jobs 1
# no slower than wget.
# Memory: the largest resident size of mirror runs over 1,000 and 10,000
# topics (no added latency); it should not grow with the range.
#
# BUILD=folder uses binaries already built there; TOPICS and BIG change the
# sizes (BIG=0 skips the 10,000-topic run).
set -euo pipefail
cd "$(dirname "$0")/.."
topics=${TOPICS:-300}
big=${BIG:-10000}
if [ -z "${BUILD:-}" ]; then
  build=build/release
  cmake --preset release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target postkeep-cli postkeep-sample-forum >/dev/null
else
  build=$BUILD
fi
cli=$PWD/$build/src/app/postkeep-cli
server=$PWD/$build/src/app/postkeep-sample-forum
work=$(mktemp -d)
forum_pid=""
cleanup() {
  [ -n "$forum_pid" ] && kill "$forum_pid" 2>/dev/null && wait "$forum_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# start_forum LATENCY_MS: the sample forum in the background; sets $url.
start_forum() {
  [ -n "$forum_pid" ] && kill "$forum_pid" && wait "$forum_pid" 2>/dev/null || true
  "$server" --latency "$1" >"$work/forum.out" 2>/dev/null &
  forum_pid=$!
  for _ in $(seq 100); do [ -s "$work/forum.out" ] && break; sleep 0.05; done
  url=$(head -n 1 "$work/forum.out")
  export POSTKEEP_CHECKHOST="" POSTKEEP_FORUMURL1="$url"
  rm -rf "$work/home" && mkdir -p "$work/home"
  "$cli" --home "$work/home" init >/dev/null
}

# One mirror run into an empty post table: mirror.sh JOBS LAST
cat >"$work/mirror.sh" <<SCRIPT
rm -f "$work/home/FORUM.DBF" "$work/home/FORUM.FPT" "$work/home/FORUM.CDX"
exec "$cli" --home "$work/home" mirror --forum HMG --from 1 --to "\$2" --jobs "\$1" >/dev/null
SCRIPT

start_forum 50
"$server" --urls 1 "$topics" | sed "s|^|${url%/viewtopic.php}|" >"$work/urls.txt"
echo "== $topics topics, $(wc -l <"$work/urls.txt") pages, 50 ms added per request"
if command -v farm-bench >/dev/null; then
  farm-bench -n 3 --timeout 1200 --vs "sh $work/mirror.sh 1 $topics" -- sh "$work/mirror.sh" 4 "$topics"
  farm-bench -n 3 --timeout 1200 --vs "wget -q -O /dev/null --input-file=$work/urls.txt" -- \
    sh "$work/mirror.sh" 1 "$topics"
else
  for what in "sh $work/mirror.sh 4 $topics" "sh $work/mirror.sh 1 $topics" \
              "wget -q -O /dev/null --input-file=$work/urls.txt"; do
    t0=$(date +%s.%N); $what; t1=$(date +%s.%N)
    echo "$what: $(echo "$t1 - $t0" | bc) s"
  done
fi

start_forum 0
for n in 1000 "$big"; do
  [ "$n" -gt 0 ] || continue
  rss=$( { /usr/bin/time -f "%M" sh "$work/mirror.sh" 4 "$n"; } 2>&1 | tail -n 1)
  echo "== $n topics (--jobs 4): max RSS ${rss} KiB"
done
