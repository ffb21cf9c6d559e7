#!/usr/bin/env bash
# The export as a person does it in the desktop app, with real input (xdotool) under a virtual
# display: create a square canvas from the empty explorer, draw a stroke, open the export tool,
# choose PNG, export, and save the file through the native save dialog into a chosen folder. The
# file must be there: a PNG of the still export's size (twice the 1080 x 1080 canvas). Positions
# are those of the 1280 x 800 main window.
set -euo pipefail
source "$(dirname "$0")/app_session.sh"
begin_desktop_test "$1"
mkdir -p "$WORK/chosen"

run_on_display() {
  end_app() {
    stop_app
    grep -E '^\[host\]' "$WORK/app.err" || true
  }
  open_main_window || { grep -E '^\[host\]' "$WORK/app.err" || true; return 1; }
  create_square_canvas
  # A stroke across the middle of the canvas.
  drawn=$(draw_until_saved 520 330 12 8 16)
  [ -n "$drawn" ] || { echo "FAILED: the stroke was never drawn"; end_app; return 1; }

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
  [ -n "$dialog" ] || { echo "FAILED: no save dialog appeared"; end_app; tail -n 40 "$WORK/app.err"; return 1; }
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
  end_app
}

# Centres in the 1280 x 800 window: the dock's export tile, the PNG tile of the export screen's
# format row, and its "Export anywhere!" button.
export EXPORT_TILE_X=165 EXPORT_TILE_Y=131
export PNG_TILE_X=1087 PNG_TILE_Y=110
export EXPORT_BUTTON_X=985 EXPORT_BUTTON_Y=732

on_display run_on_display

saved=$WORK/chosen/drawing.png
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
