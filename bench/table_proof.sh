#!/usr/bin/env bash
# Proofs that the table files survive damage, kills and full disks, with the
# real programs on a generated post table.
#
#   bash bench/table_proof.sh damage [POSTS]          damaged copies through info, dump, check, reindex
#   bash bench/table_proof.sh kills [ROUNDS] [POSTS]  reindex and structure upgrade killed at random moments
#   bash bench/table_proof.sh fulldisk [POSTS]        mirror and reindex on a small tmpfs (needs root)
#
# POSTS defaults to 100000 (damage: 5000), ROUNDS to 20. BUILD=folder uses the
# binaries built there (default build/release, built when missing). Every
# line "worse" or "lost" is a failure; the script ends with status 1 then.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/release}
if [ -z "${BUILD:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target postkeep-cli postkeep-sample-forum make_forum_table >/dev/null
fi
cli=$PWD/$build/src/app/postkeep-cli
maker=$PWD/$build/bench/make_forum_table
server=$PWD/$build/src/app/postkeep-sample-forum
export POSTKEEP_CHECKHOST=""
work=$(mktemp -d)
failures=0
forum_pid=""
mounted=""
cleanup() {
  [ -n "$forum_pid" ] && kill "$forum_pid" 2>/dev/null || true
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

dbf() { (cd "$1" && "$cli" --home . dbf "${@:2}"); }
records() { { dbf "$1" info FORUM.DBF 2>/dev/null || true; } | sed -n 's/^records: //p'; }
digest() {
  for f in FORUM.DBF FORUM.FPT FORUM.CDX; do
    if [ -f "$1/$f" ]; then md5sum <"$1/$f"; else echo "no $f"; fi
  done | md5sum | cut -c1-32
}
fail() { echo "  $*"; failures=$((failures + 1)); }

# A table of the program's own structure and tags.
make_table() {  # FOLDER POSTS
  mkdir -p "$1"
  "$maker" --posts "$2" --seed 7 "$1" >/dev/null
}

# Bytes written into a copy of the table.
poke() {  # FILE OFFSET HEX...
  local file=$1 offset=$2
  shift 2
  printf "$(printf '\\x%s' "$@")" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}
le32() { printf '%02x %02x %02x %02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
u16() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }

damage_case() {  # NAME FOLDER: damages the copy in FOLDER
  local name=$1 d=$2 hl rl n
  hl=$(u16 "$d/FORUM.DBF" 8)
  rl=$(u16 "$d/FORUM.DBF" 10)
  n=$(u32 "$d/FORUM.DBF" 4)
  case $name in
    bag-deleted) rm "$d/FORUM.CDX" ;;
    bag-truncated) truncate -s 512 "$d/FORUM.CDX" ;;
    bag-no-tags) truncate -s 1024 "$d/FORUM.CDX" ;;
    bag-zero-page) dd if=/dev/zero of="$d/FORUM.CDX" bs=512 seek=6 count=1 conv=notrunc status=none ;;
    bag-random-pages) dd if=/dev/urandom of="$d/FORUM.CDX" bs=512 seek=8 count=4 conv=notrunc status=none ;;
    bag-root-at-header) poke "$d/FORUM.CDX" 1024 $(le32 0) ;;
    bag-root-self) poke "$d/FORUM.CDX" 0 $(le32 0) ;;
    count-minus-41) poke "$d/FORUM.DBF" 4 $(le32 $((n - 41))) ;;
    count-zero) poke "$d/FORUM.DBF" 4 $(le32 0) ;;
    count-plus-1) poke "$d/FORUM.DBF" 4 $(le32 $((n + 1))) ;;
    header-length-plus-1) poke "$d/FORUM.DBF" 8 $(printf '%02x %02x' $(((hl + 1) & 255)) $(((hl + 1) >> 8))) ;;
    header-length-minus-1) poke "$d/FORUM.DBF" 8 $(printf '%02x %02x' $(((hl - 1) & 255)) $(((hl - 1) >> 8))) ;;
    memo-pointer-past-end) printf '9999999999' | dd of="$d/FORUM.DBF" bs=1 seek=$((hl + rl - 10)) conv=notrunc status=none ;;
    memo-pointer-garbage) printf 'x1y2z3    ' | dd of="$d/FORUM.DBF" bs=1 seek=$((hl + rl - 10)) conv=notrunc status=none ;;
    memo-length-4gb) poke "$d/FORUM.FPT" $((512 + 4)) ff ff ff ff ;;
    memo-half-truncated) truncate -s $(($(stat -c %s "$d/FORUM.FPT") / 2)) "$d/FORUM.FPT" ;;
    memo-block-size) poke "$d/FORUM.FPT" 6 00 07 ;;
    memo-deleted) rm "$d/FORUM.FPT" ;;
    table-half-truncated) truncate -s $((hl + rl * (n / 2) + rl / 2)) "$d/FORUM.DBF" ;;
    table-empty) truncate -s 0 "$d/FORUM.DBF" ;;
    *) echo "unknown case $name" >&2; exit 2 ;;
  esac
}

run_damage() {
  local posts=${1:-5000}
  make_table "$work/clean" "$posts"
  local cases=(bag-deleted bag-truncated bag-no-tags bag-zero-page bag-random-pages bag-root-at-header bag-root-self
               count-minus-41 count-zero count-plus-1 header-length-plus-1 header-length-minus-1
               memo-pointer-past-end memo-pointer-garbage memo-length-4gb memo-half-truncated memo-block-size
               memo-deleted table-half-truncated table-empty)
  local runs=0 crashes=0 worse=0 lost=0 caught=0 repaired=0
  for name in "${cases[@]}"; do
    local d=$work/$name
    rm -rf "$d"
    cp -r "$work/clean" "$d"
    damage_case "$name" "$d"
    local before
    before=$(digest "$d")
    local codes=""
    for cmd in info check dump; do
      set +e
      dbf "$d" "$cmd" FORUM.DBF >"$d.$cmd.out" 2>"$d.$cmd.err"
      local rc=$?
      set -e
      runs=$((runs + 1))
      codes="$codes $cmd=$rc"
      [ "$rc" -gt 2 ] && { crashes=$((crashes + 1)); fail "$name: $cmd crashed ($rc)"; }
      [ "$(digest "$d")" = "$before" ] || { worse=$((worse + 1)); fail "$name: $cmd wrote to the files (worse)"; }
    done
    set +e
    dbf "$d" check FORUM.DBF >/dev/null 2>&1
    local checked=$?
    dbf "$d" reindex FORUM.DBF >"$d.reindex.out" 2>&1
    local rrc=$?
    dbf "$d" check FORUM.DBF >/dev/null 2>&1
    local after=$?
    set -e
    runs=$((runs + 2))
    [ "$rrc" -gt 2 ] && { crashes=$((crashes + 1)); fail "$name: reindex crashed ($rrc)"; }
    [ "$checked" -ne 0 ] && caught=$((caught + 1))
    if [ "$after" -eq 0 ]; then
      repaired=$((repaired + 1))
      local now
      now=$(records "$d")
      if [ "${now:-0}" -lt "$posts" ] && [[ $name != table-* ]]; then
        lost=$((lost + 1))
        fail "$name: $now of $posts records after reindex (lost)"
      fi
    elif [ "$rrc" -eq 0 ]; then
      fail "$name: reindex said done, check still fails (a repair reported falsely)"
    fi
    printf '%-24s%s check=%s reindex=%s then check=%s: %s\n' "$name" "$codes" "$checked" "$rrc" "$after" \
      "$(head -n 1 "$d.reindex.out")"
  done
  echo "damage: ${#cases[@]} cases, $runs runs, $crashes crashes, $worse files made worse, $lost cases with records lost,"
  echo "        $caught damages found by check, $repaired tables sound after reindex"
}

# Kills `dbf reindex` (from a damaged bag) at random moments up to its own run time.
kill_reindex() {  # ROUNDS
  local rounds=$1 d=$work/kill-reindex posts
  posts=$(records "$work/base")
  local start end span
  rm -rf "$d"; cp -r "$work/base" "$d"; damage_case bag-random-pages "$d"
  start=$(date +%s%N); dbf "$d" reindex FORUM.DBF >/dev/null; end=$(date +%s%N)
  span=$(((end - start) / 1000000))
  echo "reindex of $posts records takes ${span} ms"
  local worse=0 lost=0 killed=0
  for i in $(seq 1 "$rounds"); do
    rm -rf "$d"; cp -r "$work/base" "$d"; damage_case bag-random-pages "$d"
    local at=$((RANDOM % span))
    (cd "$d" && exec "$cli" --home . dbf reindex FORUM.DBF >/dev/null 2>&1) &
    local pid=$!
    sleep "$(printf '0.%03d' "$at")" 2>/dev/null || sleep 0
    kill -9 "$pid" 2>/dev/null && killed=$((killed + 1)) || true
    wait "$pid" 2>/dev/null || true
    # The next command must find every record, and reindex must finish the job.
    set +e
    dbf "$d" reindex FORUM.DBF >/dev/null 2>&1; local rrc=$?
    dbf "$d" check FORUM.DBF >/dev/null 2>&1; local crc=$?
    set -e
    [ "$rrc" -eq 0 ] && [ "$crc" -eq 0 ] || { worse=$((worse + 1)); fail "round $i (kill at ${at} ms): reindex $rrc, check $crc (worse)"; }
    [ "$(records "$d")" = "$posts" ] || { lost=$((lost + 1)); fail "round $i: $(records "$d") records (lost)"; }
    ls "$d" | grep -qv '^FORUM\.\(DBF\|FPT\|CDX\)$' && fail "round $i: left $(ls "$d" | tr '\n' ' ')"
  done
  echo "reindex kills: $rounds rounds, $killed killed while running, $worse files made worse, $lost tables with records lost"
}

# A post table of the structure before CODLINES: the same rows without that field.
old_structure() {  # FOLDER
  python3 - "$1/FORUM.DBF" <<'PY'
import struct, sys
path = sys.argv[1]
data = open(path, 'rb').read()
count, hl, rl = struct.unpack_from('<IHH', data, 4)
fields, pos = [], 32
while data[pos] != 0x0D:
    fields.append(bytearray(data[pos:pos + 32])); pos += 32
drop = next(i for i, f in enumerate(fields) if f[:8] == b'CODLINES')
at, width = struct.unpack_from('<I', fields[drop], 12)[0], fields[drop][16]
del fields[drop]
offset = 1
for f in fields:
    struct.pack_into('<I', f, 12, offset); offset += f[16]
head = bytearray(data[:32]); struct.pack_into('<HH', head, 8, 32 + 32 * len(fields) + 1, rl - width)
out = bytearray(head) + b''.join(fields) + b'\r'
for r in range(count):
    rec = data[hl + r * rl: hl + (r + 1) * rl]
    out += rec[:at] + rec[at + width:]
out += b'\x1a'
open(path, 'wb').write(out)
PY
  rm -f "$1/FORUM.CDX"
}

# Kills the start-up (`init`) while it upgrades a post table of the old structure.
kill_upgrade() {  # ROUNDS
  local rounds=$1 home=$work/kill-upgrade posts
  posts=$(records "$work/base")
  rm -rf "$work/old"; cp -r "$work/base" "$work/old"; old_structure "$work/old"
  rm -rf "$home"; mkdir -p "$home"; "$cli" --home "$home" init >/dev/null
  rm -f "$home"/FORUM.*
  cp "$work/old"/FORUM.* "$home"/
  local start end span
  start=$(date +%s%N); "$cli" --home "$home" init >/dev/null 2>&1; end=$(date +%s%N)
  span=$(((end - start) / 1000000))
  echo "upgrade of $posts records at start-up takes ${span} ms; $(records "$home") records after it"
  local worse=0 lost=0 killed=0
  for i in $(seq 1 "$rounds"); do
    rm -f "$home"/FORUM.* "$home"/OLDDBFFF.* "$home"/NEWDBFFF.*
    cp "$work/old"/FORUM.* "$home"/
    local at=$((RANDOM % span))
    "$cli" --home "$home" init >/dev/null 2>&1 &
    local pid=$!
    sleep "$(printf '%d.%03d' $((at / 1000)) $((at % 1000)))"
    kill -9 "$pid" 2>/dev/null && killed=$((killed + 1)) || true
    wait "$pid" 2>/dev/null || true
    set +e
    "$cli" --home "$home" init >/dev/null 2>"$work/upgrade.err"; local irc=$?
    (cd "$home" && "$cli" --home . dbf check FORUM.DBF >/dev/null 2>&1); local crc=$?
    set -e
    local now
    now=$(records "$home")
    [ "$irc" -eq 0 ] && [ "$crc" -eq 0 ] || { worse=$((worse + 1)); fail "round $i (kill at ${at} ms): init $irc, check $crc: $(head -c 300 "$work/upgrade.err")"; }
    [ "$now" = "$posts" ] || { lost=$((lost + 1)); fail "round $i (kill at ${at} ms): $now of $posts records (lost)"; }
    ls "$home" | grep -q 'OLDDBFFF\|NEWDBFFF' && fail "round $i: upgrade files left: $(ls "$home" | tr '\n' ' ')"
  done
  echo "upgrade kills: $rounds rounds, $killed killed while running, $worse starts not clean, $lost tables with records lost"
}

run_kills() {
  local rounds=${1:-20} posts=${2:-100000}
  make_table "$work/base" "$posts"
  kill_reindex "$rounds"
  kill_upgrade "$rounds"
}

run_fulldisk() {
  local posts=${1:-100000}
  [ "$(id -u)" = 0 ] || { echo "fulldisk needs root (a tmpfs mount)"; exit 2; }
  # Rebuild: room for the table but not for a second bag beside the old one.
  make_table "$work/base" "$posts"
  local d=$work/disk
  mkdir -p "$d"
  local need bag
  need=$(du -sk "$work/base" | cut -f1)
  bag=$(du -sk "$work/base/FORUM.CDX" | cut -f1)
  mount -t tmpfs -o size=$((need + bag / 2))k tmpfs "$d"; mounted=$d
  cp "$work/base"/FORUM.* "$d"/
  damage_case bag-random-pages "$d"
  local before
  before=$(digest "$d")
  set +e
  dbf "$d" reindex FORUM.DBF >"$work/reindex.out" 2>&1; local rrc=$?
  set -e
  echo "reindex on a full disk: exit $rrc: $(tail -n 1 "$work/reindex.out")"
  [ "$rrc" -ne 0 ] || fail "reindex found room for a second bag: the disk was not full"
  [ "$(digest "$d")" = "$before" ] || fail "a failed reindex changed the files (worse)"
  ls "$d" | grep -qv '^FORUM\.\(DBF\|FPT\|CDX\)$' && fail "a failed reindex left $(ls "$d" | tr '\n' ' ')"
  mount -o remount,size=$((need * 3))k "$d"
  set +e
  dbf "$d" reindex FORUM.DBF >/dev/null 2>&1; dbf "$d" check FORUM.DBF >/dev/null 2>&1; local crc=$?
  set -e
  [ "$crc" -eq 0 ] || fail "after space was freed, reindex and check: $crc (worse)"
  [ "$(records "$d")" = "$posts" ] || fail "$(records "$d") of $posts records after the full disk (lost)"
  echo "rebuild: after space was freed check=$crc, $(records "$d") of $posts records"
  umount "$d"; mounted=""

  # Mirror: the sample forum into a folder on a disk that runs full.
  local port=$((20000 + RANDOM % 20000))
  "$server" --port "$port" >"$work/forum.out" 2>&1 &
  forum_pid=$!
  sleep 0.5
  local url
  url=$(head -n 1 "$work/forum.out")
  local home=$work/mirror
  mkdir -p "$home"
  mount -t tmpfs -o size=3m tmpfs "$home"; mounted=$home
  POSTKEEP_FORUMURL1=$url "$cli" --home "$home" init >/dev/null
  set +e
  "$cli" --home "$home" mirror --forum HMG --from 1 --to 3000 >"$work/mirror.out" 2>&1; local mrc=$?
  set -e
  echo "mirror on a full disk: exit $mrc: $(grep -m1 -o 'No space left on device' "$work/mirror.out" || tail -n 1 "$work/mirror.out")"
  [ "$mrc" -eq 1 ] || fail "mirror on a full disk ended with $mrc"
  mount -o remount,size=200m "$home"
  set +e
  (cd "$home" && "$cli" --home . dbf check FORUM.DBF >/dev/null 2>&1); local crc2=$?
  set -e
  [ "$crc2" -eq 0 ] || fail "after the full disk, check says $crc2 (worse)"
  local stored
  stored=$(records "$home")
  set +e
  "$cli" --home "$home" mirror --forum HMG --from 1 --to 3000 >"$work/mirror2.out" 2>&1; local mrc2=$?
  set -e
  local expected
  expected=$("$server" --posts 1 3000 | tail -n 1)
  echo "mirror: $stored posts stored before the disk ran full; after space was freed the rerun exits $mrc2 with $(records "$home") of $expected posts"
  [ "$(records "$home")" = "$expected" ] || fail "$(records "$home") of $expected posts after the rerun (lost)"
  umount "$home"; mounted=""
}

case ${1:-} in
  damage) run_damage "${2:-5000}" ;;
  kills) run_kills "${2:-20}" "${3:-100000}" ;;
  fulldisk) run_fulldisk "${2:-100000}" ;;
  *) sed -n '2,12p' "$0"; exit 2 ;;
esac
echo "failures: $failures"
[ "$failures" -eq 0 ]
