#!/usr/bin/env bash
# Takes the screenshots of the editor windows in docs/ under Xvfb: the forum
# list, sign table and ignored author editors and the colour setup, each
# opened from the menu "&Database" of the main window at 800 x 600 and cut
# out of the screen.
# POSTKEEP_BIN=folder uses the programs of an existing build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${POSTKEEP_BIN:-}
if [ -z "$bin" ]; then
  bash scripts/deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target postkeep postkeep-cli
  bin=$PWD/build/release/src/app
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p docs "$work/runtime"
chmod 700 "$work/runtime"
export POSTKEEP_CHECKHOST="" XDG_RUNTIME_DIR="$work/runtime"
"$bin/postkeep-cli" --home "$work" init >/dev/null
# A forum of its own folder, a forum marked as deleted and a few ignored
# authors (one of them marked), so that the lists show both row colours.
"$bin/postkeep-cli" --home "$work" dbf append FORUMDIR.DBF >/dev/null <<EOF
{"FORUMNAME": "Kestrel Board", "LOCALPATH": "$work/kestrel/", "FORUMURL": "https://kestrel.example.org/forum/viewtopic.php", "THREADSIGN": "?t="}
{"FORUMNAME": "Old Board", "LOCALPATH": "$work/old/", "FORUMURL": "http://old.example.org/viewtopic.php", "THREADSIGN": "?&t=", "_deleted": true}
EOF
"$bin/postkeep-cli" --home "$work" dbf append NOTUSER.DBF >/dev/null <<'EOF'
{"PHPFORUM": "HMG Forum", "USERNAME": "spambot"}
{"PHPFORUM": "HMG Forum", "USERNAME": "troll"}
{"PHPFORUM": "FiveWin", "USERNAME": "former troll", "_deleted": true}
{"PHPFORUM": "Kestrel Board", "USERNAME": "advertiser"}
EOF
printf '[MAINWINDOW]\r\nRow=0\r\nCol=0\r\nWidth=800\r\nHeight=600\r\nForum=HMG Forum\r\n' >"$work/Config.ini"

# shot NAME KEYS TITLE: opens the window with the keys, waits for its title.
shot() {
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$0" --home "$1" &
    pid=$!
    main=$(timeout 30 xdotool search --sync --onlyvisible --name "^Postkeep v0.4.4$" | head -n 1)
    sleep 0.5
    xdotool windowfocus --sync "$main" key --delay 100 $2
    id=$(timeout 30 xdotool search --sync --onlyvisible --name "^$3\$" | head -n 1)
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$4"
    kill "$pid"; wait "$pid" || true
  ' "$bin/postkeep" "$work" "$2" "$3" "docs/$1.png"
  echo "docs/$1.png"
}
shot editor-forums "alt+d p" FORUMDIR
shot editor-signs "alt+d h" HTMLSIGN
shot editor-authors "alt+d a" NOTUSER
shot colour-setup "alt+d c" Color
