#!/usr/bin/env bash
# The headless demo run end to end against the built programs with a short
# range: it ends with status 0 and leaves the posts it mirrored in its table;
# without the programs it fails.
#
#   bash tests/app/demo_test.sh DEMO_SCRIPT BIN_DIR SCRATCH_FOLDER
set -uo pipefail
demo=$1 bin=$2 scratch=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch" && mkdir -p "$scratch"
bash "$demo" "$bin" 1 5 "$scratch/sample" >"$scratch/demo.out" 2>&1
status=$?
cat "$scratch/demo.out"
[ "$status" -eq 0 ] || fail "the demo ended with status $status"

stored=$(sed -n 's/^topics 1\.\.5: \([0-9]*\) posts stored.*/\1/p' "$scratch/demo.out")
records=$("$bin/postkeep-cli" --home "$scratch/sample" dbf info FORUM.DBF | sed -n 's/^records: //p')
[ -n "$stored" ] && [ "$stored" -gt 0 ] || fail "the mirror stored no posts"
[ "$records" = "$stored" ] || fail "the table holds $records records, the mirror said $stored"
grep -q '^== the first three of '"$stored"' posts$' "$scratch/demo.out" || fail "no posts shown"
[ "$(grep -c '"TOPICNO"' "$scratch/demo.out")" -eq 3 ] || fail "not three posts shown"

bash "$demo" "$scratch/no-such-folder" 1 5 "$scratch/missing" >/dev/null 2>&1
[ $? -ne 0 ] || fail "the demo succeeded without its programs"
echo "demo: status 0, $stored posts stored"
