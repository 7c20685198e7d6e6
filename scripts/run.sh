#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program in a demo folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target postkeep-cli postkeep-sample-forum
cli=build/release/src/app/postkeep-cli
demo=demo
mkdir -p "$demo"
# No public host is needed for the demo: skip the connectivity check.
export POSTKEEP_CHECKHOST=""
"$cli" --home "$demo" init
for table in FORUMDIR.DBF HTMLSIGN.DBF NOTUSER.DBF COLOR.DBF FORUM.DBF; do
  echo "== $table"
  "$cli" --home "$demo" dbf info "$table"
done

# Without a display: a download from the sample forum (generated phpBB pages on
# 127.0.0.1), into a folder of its own whose first forum points at it.
if [ -z "${DISPLAY:-}" ]; then
  bash scripts/demo.sh build/release/src/app 1 20 "$demo/sample"
else
  # With a display: the desktop program on a demo folder of its own whose
  # first forum is the sample forum on 127.0.0.1 (a new port every run, so the
  # forum list is made anew; the posts stay).
  cmake --build --preset release -j "$(nproc)" --target postkeep
  desk="$demo/desktop"
  mkdir -p "$desk"
  build/release/src/app/postkeep-sample-forum >"$desk/forum.url" 2>/dev/null &
  forum_pid=$!
  trap 'kill "$forum_pid" 2>/dev/null; wait "$forum_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [ -s "$desk/forum.url" ] && break; sleep 0.05; done
  rm -f "$desk/FORUMDIR.DBF"
  POSTKEEP_FORUMURL1=$(head -n 1 "$desk/forum.url") "$cli" --home "$desk" init >/dev/null
  if [ "$("$cli" --home "$desk" dbf info FORUM.DBF | sed -n 's/^records: //p')" = 0 ]; then
    "$cli" --home "$desk" mirror --forum "HMG Forum" --from 1 --to 40
  fi
  echo "== postkeep (sample forum at $(head -n 1 "$desk/forum.url"))"
  build/release/src/app/postkeep --home "$desk"
fi
