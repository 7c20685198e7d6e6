#!/usr/bin/env bash
# Takes the screenshots of the desktop program in docs/ under Xvfb: the main
# window at 800 x 600 and over the whole screen, each without and with /T, on
# posts mirrored from the sample forum.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target postkeep postkeep-cli postkeep-sample-forum
bin=$PWD/build/release/src/app
work=$(mktemp -d)
mkdir -p docs "$work/runtime"
chmod 700 "$work/runtime"
"$bin/postkeep-sample-forum" >"$work/forum.url" 2>/dev/null &
forum_pid=$!
trap 'kill "$forum_pid" 2>/dev/null; wait "$forum_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/forum.url" ] && break; sleep 0.05; done
export POSTKEEP_CHECKHOST="" XDG_RUNTIME_DIR="$work/runtime"
POSTKEEP_FORUMURL1=$(head -n 1 "$work/forum.url") "$bin/postkeep-cli" --home "$work" init >/dev/null
"$bin/postkeep-cli" --home "$work" mirror --forum "HMG Forum" --from 1 --to 40 >/dev/null

# shot NAME WIDTH HEIGHT [SWITCH]: WIDTH 0 fills the screen.
shot() {
  local name=$1 width=$2 height=$3 switch=${4:-} saved_width=$2 saved_height=$3
  [ "$width" = 0 ] && saved_width=1024 saved_height=800
  # Config.ini in the ANSI code page, which the program reads as well.
  printf '[MAINWINDOW]\r\nRow=0\r\nCol=0\r\nWidth=%s\r\nHeight=%s\r\nForum=HMG Forum\r\n' \
    "$saved_width" "$saved_height" >"$work/Config.ini"
  printf '[CODEWINDOW]\r\nMemoRow=0\r\nMemoCol=0\r\nMemoWidth=1024\r\nMemoHeight=800\r\nFontSize=16\r\n' >>"$work/Config.ini"
  printf '[TRANSLATEWINDOW]\r\nTranslateRow=0\r\nTranslateCol=1024\r\nTranslateWidth=1024\r\nTranslateHeight=800\r\nTranslateCP=DE\r\n' >>"$work/Config.ini"
  printf '[TRANSPARENCY]\r\nTransparency=85\r\n' >>"$work/Config.ini"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$0" --home "$1" $2 &
    pid=$!
    id=$(timeout 30 xdotool search --sync --onlyvisible --name "^Postkeep v0.4.4$" | head -n 1)
    if [ "$3" = 0 ]; then xdotool windowmove --sync "$id" 0 0 windowsize --sync "$id" 100% 100%; fi
    sleep 1.5
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ "$3" = 0 ]; then
      import -window root "$4"
    else
      import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$4"
    fi
    kill "$pid"; wait "$pid" || true
  ' "$bin/postkeep" "$work" "$switch" "$width" "docs/$name.png"
  echo "docs/$name.png"
}
shot postkeep-main 800 600
shot postkeep-main-toolbar 800 600 /T
shot postkeep-maximised 0 0
shot postkeep-maximised-toolbar 0 0 /T
