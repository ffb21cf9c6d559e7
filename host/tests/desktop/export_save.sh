#!/usr/bin/env bash
# The export as a person does it in the desktop app, with real input (xdotool) under a virtual
# display: create a square canvas from the empty explorer, draw a stroke, open the export tool,
# choose PNG, export, and save the file through the native save dialog into a chosen folder. The
# file must be there: a PNG of the still export's size (twice the 1080 x 1080 canvas). Positions
# are those of the 1280 x 800 main window.
set -euo pipefail
scrivel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/chosen"
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache SCRIVEL=$scrivel WORK=$work
# The app's update check stays on this machine: a closed local port instead of the update service.
export SCRIVEL_UPDATE_ENDPOINT='https://127.0.0.1:9/api/desktop/update/?target={{target}}&arch={{arch}}&version={{current_version}}'

run_on_display() {
  projects=$XDG_DATA_HOME/com.oskelworks.scrivel/Documents/projects
  "$SCRIVEL" 2>"$WORK/app.err" &
  app=$!
  stop_app() {
    kill -TERM "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    grep -E '^\[host\]' "$WORK/app.err" || true
  }
  for _ in $(seq 600); do
    grep -q 'main window shown' "$WORK/app.err" && break
    sleep 0.1
  done
  grep -q 'main window shown' "$WORK/app.err" || { echo "FAILED: the main window never showed"; stop_app; return 1; }

  # The main window is the widest one titled Scrivel (the start banner has the same title).
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Scrivel$' 2>/dev/null | while read -r candidate; do
      width=$(xdotool getwindowgeometry "$candidate" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
      [ "${width:-0}" -ge 900 ] && echo "$candidate"
    done | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "FAILED: no main window"; stop_app; return 1; }
  xdotool windowmove --sync "$window" 0 0 windowsize --sync "$window" 1280 800 2>/dev/null || true
  # Screen coordinates: the main window sits at the top-left corner of the virtual display.
  at() { xdotool mousemove "$1" "$2"; }
  click() { at "$1" "$2"; sleep 0.2; xdotool click 1; sleep 0.5; }

  sleep 2
  click "$CREATE_X" "$CREATE_Y"
  sleep 1
  click "$SQUARE_X" "$SQUARE_Y"

  # A stroke across the middle of the canvas. One drawn before the engine has started is not kept,
  # so it is drawn again until the drawing's autosave shows it was.
  drawn=
  for _ in $(seq 12); do
    at 520 330
    xdotool mousedown 1
    for step in $(seq 1 16); do at $((520 + step * 12)) $((330 + step * 8)); sleep 0.02; done
    xdotool mouseup 1
    for _ in $(seq 50); do
      drawn=$(find "$projects" -name '*.scrivfile' -size +0 2>/dev/null | head -1)
      [ -n "$drawn" ] && break 2
      sleep 0.1
    done
  done
  [ -n "$drawn" ] || { echo "FAILED: the stroke was never drawn"; stop_app; return 1; }

  click "$EXPORT_TILE_X" "$EXPORT_TILE_Y"
  sleep 1.5
  click "$PNG_TILE_X" "$PNG_TILE_Y"
  click "$EXPORT_BUTTON_X" "$EXPORT_BUTTON_Y"

  dialog=
  for _ in $(seq 300); do
    dialog=$(xdotool search --onlyvisible --name '^Save$' 2>/dev/null | head -n 1)
    [ -n "$dialog" ] && break
    sleep 0.2
  done
  [ -n "$dialog" ] || { echo "FAILED: no save dialog appeared"; stop_app; tail -n 40 "$WORK/app.err"; return 1; }
  sleep 1
  # The name field has the focus: a full path there saves into that folder.
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$WORK/chosen/drawing.png"
  xdotool key Return

  for _ in $(seq 100); do
    [ -s "$WORK/chosen/drawing.png" ] && break
    sleep 0.1
  done
  stop_app
}

# Centres in the 1280 x 800 window: the empty explorer's "Create a canvas" button, the new canvas
# dialog's square preset, the dock's export tile, the PNG tile of the export screen's format row,
# and its "Export anywhere!" button.
export CREATE_X=756 CREATE_Y=450
export SQUARE_X=640 SQUARE_Y=278
export EXPORT_TILE_X=165 EXPORT_TILE_Y=131
export PNG_TILE_X=1087 PNG_TILE_Y=110
export EXPORT_BUTTON_X=985 EXPORT_BUTTON_Y=732

dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$(declare -f run_on_display); run_on_display"

saved=$work/chosen/drawing.png
if [ ! -s "$saved" ]; then
  echo "FAILED: no file saved at $saved" >&2
  exit 1
fi
if [ "$(head -c 8 "$saved" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
  echo "FAILED: the saved file is not a PNG" >&2
  exit 1
fi
size=$(od -An -tu1 -j16 -N8 "$saved" | awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}')
if [ "$size" != 2160x2160 ]; then
  echo "FAILED: the saved PNG is $size, not 2160x2160" >&2
  exit 1
fi
echo "saved $saved, $size"
