#!/usr/bin/env bash
# Whole-program proofs of the download against the sample forum on 127.0.0.1:
# every post on the pages stored once, with the running numbers a clean
# mirror gives.
#
#   bash bench/mirror_proof.sh cases               posts on the pages against posts stored, case by case
#   bash bench/mirror_proof.sh resume [ROUNDS] [TOPICS]
#                                                  a mirror killed ROUNDS times (default 20) and resumed,
#                                                  against a clean mirror of TOPICS topics (default 200)
#   bash bench/mirror_proof.sh wide [LAST]         a board spread over topics 1..LAST (default 2000000),
#                                                  mirrored whole twice
#
# BUILD=folder uses the binaries built there (default build/release, built
# when missing); CLI=path runs another postkeep-cli (an older one, say)
# against the same sample forum. JOBS sets --jobs of the mirrors (default 4),
# LATENCY the milliseconds the forum adds to every reply in `resume` (150).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/release}
if [ -z "${BUILD:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target postkeep-cli postkeep-sample-forum >/dev/null
fi
cli=${CLI:-$PWD/$build/src/app/postkeep-cli}
server=$PWD/$build/src/app/postkeep-sample-forum
jobs=${JOBS:-4}
work=$(mktemp -d)
forum_pid=""
stop_forum() {
  if [ -n "$forum_pid" ]; then
    kill "$forum_pid" 2>/dev/null || true
    wait "$forum_pid" 2>/dev/null || true
    forum_pid=""
  fi
}
trap 'stop_forum; rm -rf "$work"' EXIT
export POSTKEEP_CHECKHOST=""

# start_forum BOARD...: the sample forum in the background; sets $url.
start_forum() {
  stop_forum
  "$server" "$@" >"$work/forum.url" 2>"$work/forum.log" &
  forum_pid=$!
  for _ in $(seq 100); do [ -s "$work/forum.url" ] && break; sleep 0.05; done
  url=$(head -n 1 "$work/forum.url")
}
# served: requests the forum answered (it prints them when it stops: call
# stop_forum first, outside the command substitution).
served() { sed -n 's/.*: \([0-9]*\) requests served/\1/p' "$work/forum.log"; }
# home NAME: a fresh program folder whose first forum is the sample forum.
home() {
  rm -rf "${work:?}/$1" && mkdir -p "$work/$1"
  POSTKEEP_FORUMURL1=$url "$cli" --home "$work/$1" init >/dev/null
  echo "$work/$1"
}
# mirror DIR FROM TO: its summary and the size of its error list on stderr.
mirror() {
  local status=0
  "$cli" --home "$1" mirror --forum HMG --from "$2" --to "$3" --jobs "$jobs" >"$work/mirror.out" 2>&1 || status=$?
  echo "  mirror $2..$3: $(grep -m1 'posts stored' "$work/mirror.out" || true)," \
    "$(grep -c '^Error Thread' "$work/mirror.out" || true) in the error list, exit $status" >&2
}
records() { "$cli" --home "$1" dbf info FORUM.DBF | sed -n 's/^records: //p'; }
dump() { "$cli" --home "$1" dbf dump FORUM.DBF; }
# misnumbered DIR: records whose NOOFMSG is not their place among the records
# of their topic in record order.
misnumbered() {
  dump "$1" | python3 -c '
import json, sys
seen, wrong = {}, 0
for line in sys.stdin:
    r = json.loads(line)
    seen[r["TOPICNO"]] = seen.get(r["TOPICNO"], 0) + 1
    wrong += r["NOOFMSG"] != seen[r["TOPICNO"]]
print(wrong)'
}
row() { printf '| %s | %s | %s | %s |\n' "$@"; }

cases() {
  echo "| case | posts on the pages | stored (second run adds) | note |"
  echo "|---|---|---|---|"
  local board name dir posts first second
  while IFS='|' read -r name board; do
    # shellcheck disable=SC2086
    start_forum $board
    dir=$(home case)
    # shellcheck disable=SC2086
    posts=$("$server" --posts 1 60 $board)
    if [[ $board == *minutes* ]]; then export POSTKEEP_DIALECTA=127.0.0.1; else unset POSTKEEP_DIALECTA; fi
    mirror "$dir" 1 60
    first=$(records "$dir")
    mirror "$dir" 1 60
    second=$(records "$dir")
    row "$name, topics 1-60" "$posts" "$first (+$((second - first)))" "$(misnumbered "$dir") misnumbered"
  done <<'CASES'
two authors in one second|--burst 2
ten replies in one minute, dialect A|--dates minutes --burst 10
posts without a date|--dates none
CASES
  unset POSTKEEP_DIALECTA

  start_forum
  dir=$(home million)
  posts=$("$server" --posts 999990 1000010)
  mirror "$dir" 999990 1000010
  first=$(records "$dir")
  mirror "$dir" 999990 1000010
  second=$(records "$dir")
  local past
  past=$(dump "$dir" | python3 -c '
import json, sys
print(sum(1 for l in sys.stdin if (json.loads(l)["TOPICNO"] or 0) >= 1000000))')
  row "topics 999,990-1,000,010" "$posts" "$first (+$((second - first)))" "$past records read back >= 1,000,000"

  dir=$(home cleaning)
  posts=$("$server" --posts 150000 150010)
  mirror "$dir" 150000 150010
  "$cli" --home "$dir" clean --forum HMG >/dev/null
  local wrong
  wrong=$(dump "$dir" | python3 -c '
import json, sys
rows = sorted((json.loads(l) for l in sys.stdin), key=lambda r: (r["TOPICNO"] or 0, r["TDATE"], r["TTIME"], r["_recno"]))
seen, wrong = {}, 0
for r in rows:
    seen[r["TOPICNO"]] = seen.get(r["TOPICNO"], 0) + 1
    wrong += r["NOOFMSG"] != seen[r["TOPICNO"]]
print(wrong)')
  row "body cleaning, topics 150,000-150,010" "$posts" "$(records "$dir")" "$wrong numbered out of date order"

  start_forum --announce 999999999999
  dir=$(home endless)
  posts=$("$server" --posts 1 3)
  local status=0
  timeout 120 "$cli" --home "$dir" mirror --forum HMG --from 1 --to 3 --jobs 1 >"$work/endless.out" 2>&1 || status=$?
  stop_forum
  row "pages announce 999999999999 posts, topics 1-3" "$posts" "$(records "$dir")" \
    "$(served) requests, exit $status$( [ "$status" -eq 124 ] && echo ' (stopped by timeout 120 s)')"
}

resume() {
  local rounds=${1:-20} topics=${2:-200}
  start_forum --latency "${LATENCY:-150}"
  local clean resumed from delay
  clean=$(home clean)
  mirror "$clean" 1 "$topics"
  resumed=$(home resumed)
  from=1
  for round in $(seq "$rounds"); do
    "$cli" --home "$resumed" mirror --forum HMG --from "$from" --to "$topics" --jobs "$jobs" >/dev/null 2>&1 &
    local pid=$!
    delay=$(python3 -c "import random; print(round(random.uniform(0.3, 1.0), 2))")
    sleep "$delay"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # Resume as the range dialog proposes: from the highest topic stored.
    from=$(dump "$resumed" | python3 -c '
import json, sys
print(max([json.loads(l)["TOPICNO"] or 1 for l in sys.stdin] or [1]))')
    echo "round $round: killed after ${delay} s, $(records "$resumed") records, resuming from topic $from"
  done
  mirror "$resumed" "$from" "$topics"
  echo "clean mirror: $(records "$clean") records; resumed: $(records "$resumed") records"
  dump "$clean" >"$work/clean.jsonl"
  dump "$resumed" >"$work/resumed.jsonl"
  python3 - "$work/clean.jsonl" "$work/resumed.jsonl" <<'PY'
import json, sys
clean = [json.loads(l) for l in open(sys.argv[1])]
resumed = [json.loads(l) for l in open(sys.argv[2])]
key = lambda r: (r["TOPICNO"], r["TDATE"], r["TTIME"], r["AUTHOR"])
by_key = {}
for r in clean: by_key.setdefault(key(r), []).append(r)
fields_differ, numbers_differ, missing = 0, 0, 0
for r in resumed:
    match = by_key.get(key(r))
    if not match: missing += 1; continue
    c = match.pop(0)
    numbers_differ += r["NOOFMSG"] != c["NOOFMSG"]
    fields_differ += any(r[f] != c[f] for f in c if f != "_recno")
left = sum(len(v) for v in by_key.values())
print(f"records field for field unequal: {fields_differ} (NOOFMSG unequal: {numbers_differ}); "
      f"records not in the clean mirror: {missing}; clean records not stored: {left}; "
      f"same file order: {[key(r) for r in clean] == [key(r) for r in resumed]}")
PY
}

wide() {
  local last=${1:-2000000}
  local board="--sparse-every 1000 --missing-every 0"
  # shellcheck disable=SC2086
  start_forum $board
  local dir posts t0 t1 first second
  dir=$(home wide)
  # shellcheck disable=SC2086
  posts=$("$server" --posts 1 "$last" $board)
  t0=$(date +%s)
  mirror "$dir" 1 "$last"
  t1=$(date +%s)
  first=$(records "$dir")
  echo "first run: $first of $posts posts stored in $((t1 - t0)) s"
  dump "$dir" | python3 -c '
import json, sys
rows = [json.loads(l) for l in sys.stdin]
keys = {(r["TOPICNO"], r["TDATE"], r["TTIME"], r["AUTHOR"]) for r in rows}
topics = sorted({r["TOPICNO"] for r in rows if r["TOPICNO"] is not None})
unreadable = sum(r["TOPICNO"] is None for r in rows)
print(f"distinct posts {len(keys)} of {len(rows)} records; {len(topics)} topics from {topics[0]} to {topics[-1]}; "
      f"{unreadable} records whose TOPICNO is no number")'
  t0=$(date +%s)
  mirror "$dir" 1 "$last"
  t1=$(date +%s)
  second=$(records "$dir")
  stop_forum
  echo "second run: $((second - first)) posts added in $((t1 - t0)) s; $(served) requests served in both runs"
}

case "${1:-}" in
  cases) cases ;;
  resume) resume "${2:-20}" "${3:-200}" ;;
  wide) wide "${2:-2000000}" ;;
  *) sed -n '2,16p' "$0"; exit 2 ;;
esac
