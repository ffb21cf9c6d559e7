#!/usr/bin/env bash
# The desktop app driven by real X input under a virtual display: a new canvas is created from the
# explorer, a mouse stroke drawn on it with xdotool is autosaved, and the project file lands in the
# user's documents folder with the stroke in it.
set -euo pipefail
scrivel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
  }
  for _ in $(seq 600); do
    grep -q 'main window shown' "$WORK/app.err" && break
    sleep 0.1
  done
  grep -q 'main window shown' "$WORK/app.err" || { echo "FAILED: the main window never showed"; stop_app; return 1; }

  # The main window is the widest one titled Scrivel (the banner is gone once it shows).
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Scrivel$' 2>/dev/null | while read -r candidate; do
      width=$(xdotool getwindowgeometry "$candidate" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
      [ "${width:-0}" -ge 900 ] && echo "$candidate"
    done | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "FAILED: no main window to draw in"; stop_app; return 1; }
  xdotool windowmove --sync "$window" 0 0 windowsize --sync "$window" 1280 800
  at() { xdotool mousemove --window "$window" "$1" "$2"; }
  # A new square canvas from the empty explorer: its "Create a canvas" button, then the dialog's
  # square preset (centres in the 1280 x 800 window). The stroke goes to the middle of the free
  # area between the left dock (244 px) and the right dock (300 px), where the canvas shows.
  sleep 2
  at 756 450
  xdotool click 1
  sleep 1
  at 640 278
  xdotool click 1
  x=$((244 + (1280 - 244 - 300) / 2))
  y=$((800 / 2))

  # A stroke drawn before the engine has started is not kept: the stroke is drawn again until a
  # save follows (each save comes half a second after the change).
  file=
  for _ in $(seq 12); do
    kill -0 "$app" 2>/dev/null || break
    at "$((x - 60))" "$((y - 40))"
    xdotool mousedown 1
    for step in $(seq 1 12); do
      at "$((x - 60 + step * 10))" "$((y - 40 + step * 7))"
      sleep 0.02
    done
    xdotool mouseup 1
    for _ in $(seq 50); do
      file=$(find "$projects" -name '*.scrivfile' -size +0 2>/dev/null | head -1)
      [ -n "$file" ] && break 2
      sleep 0.1
    done
  done
  alive=yes
  kill -0 "$app" 2>/dev/null || alive=no
  stop_app
  grep -E '^\[host\]|runtime error|ERROR: AddressSanitizer' "$WORK/app.err" || true
  [ "$alive" = yes ] || { echo "FAILED: the app ended while the drawing was being saved"; return 1; }
  [ -n "$file" ] || { echo "FAILED: no project file in $projects after drawing"; return 1; }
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

dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$(declare -f run_on_display); run_on_display"
