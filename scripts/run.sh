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
fi
