#!/usr/bin/env bash
# The headless demo: starts the sample forum (generated phpBB pages on
# 127.0.0.1), mirrors a range of its topics into a program folder of its own
# whose first forum points at it, and shows the first posts stored.
#
#   bash scripts/demo.sh BIN_DIR FIRST LAST FOLDER
#
# BIN_DIR holds postkeep-cli and postkeep-sample-forum; FOLDER is made anew.
# Exit status 0 when the posts were stored, non-zero when a step failed.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: bash scripts/demo.sh BIN_DIR FIRST LAST FOLDER" >&2
  exit 2
fi
bin=$1 first=$2 last=$3 folder=$4
cli="$bin/postkeep-cli"
forum="$bin/postkeep-sample-forum"
for program in "$cli" "$forum"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program is missing; build it first" >&2
    exit 1
  fi
done

rm -rf "$folder" && mkdir -p "$folder"
# No public host is needed for the demo: skip the connectivity check.
export POSTKEEP_CHECKHOST=""

"$forum" >"$folder/forum.url" 2>"$folder/forum.log" &
forum_pid=$!
trap 'kill "$forum_pid" 2>/dev/null || true; wait "$forum_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$folder/forum.url" ] && break
  kill -0 "$forum_pid" 2>/dev/null || break
  sleep 0.05
done
url=$(head -n 1 "$folder/forum.url")
if [ -z "$url" ]; then
  echo "demo: the sample forum did not start:" >&2
  cat "$folder/forum.log" >&2
  exit 1
fi
echo "== sample forum at $url"

POSTKEEP_FORUMURL1=$url "$cli" --home "$folder" init >/dev/null
"$cli" --home "$folder" mirror --forum "HMG Forum" --from "$first" --to "$last"

# The whole dump goes to a file first: a reader that stops early (head) would
# end the dump with a broken pipe, which counts as a failure here.
"$cli" --home "$folder" dbf dump FORUM.DBF >"$folder/dump.jsonl"
posts=$(wc -l <"$folder/dump.jsonl")
if [ "$posts" -eq 0 ]; then
  echo "demo: no post was stored" >&2
  exit 1
fi
echo "== the first three of $posts posts"
head -n 3 "$folder/dump.jsonl"
