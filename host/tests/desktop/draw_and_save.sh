#!/usr/bin/env bash
# The desktop app driven by real X input under a virtual display: a new canvas is created from the
# explorer, a mouse stroke drawn on it with xdotool is autosaved, and the project file lands in the
# user's documents folder with the stroke in it.
set -euo pipefail
source "$(dirname "$0")/app_session.sh"
begin_desktop_test "$1"

run_on_display() {
  open_main_window || return 1
  create_square_canvas
  # The stroke goes to the middle of the free area between the left dock (244 px) and the right
  # dock (300 px), where the canvas shows.
  x=$((244 + (1280 - 244 - 300) / 2))
  y=$((800 / 2))
  file=$(draw_until_saved "$((x - 60))" "$((y - 40))" 10 7 12)
  alive=yes
  kill -0 "$app" 2>/dev/null || alive=no
  stop_app
  grep -E '^\[host\]|runtime error|ERROR: AddressSanitizer' "$WORK/app.err" || true
  [ "$alive" = yes ] || { echo "FAILED: the app ended while the drawing was being saved"; return 1; }
  [ -n "$file" ] || { echo "FAILED: no project file in $APP_DATA/Documents/projects after drawing"; return 1; }
  name=$(basename "$file")
  [[ $name =~ ^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.scrivfile$ ]] ||
    { echo "FAILED: the project file is not named by a project id: $name"; return 1; }
  node -e '
    const project = JSON.parse(require("node:fs").readFileSync(process.argv[1], "utf8"));
    const strokes = (project.layers ?? []).reduce((sum, layer) => sum + (layer.strokes ?? []).length, 0);
    if (strokes < 1) throw new Error("the saved project holds no stroke");
  ' "$file" || { echo "FAILED: the saved project does not hold the stroke"; return 1; }
  echo "passed: $name"
}

on_display run_on_display
