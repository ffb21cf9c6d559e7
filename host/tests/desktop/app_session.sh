# shellcheck shell=bash
# Sourced by the desktop tests: a temporary home for one run of the app, the app started and
# stopped under a virtual display, its windows found, and the tally of a test's checks.

# begin_desktop_test SCRIVEL: $WORK is a temporary folder, removed on exit after the script's own
# `before_cleanup` (when it defines one), that holds the app's data and cache homes ($APP_DATA is
# the app's data folder). The app's update check goes to a closed local port, so a run stays on
# this machine.
begin_desktop_test() {
  WORK=$(mktemp -d)
  trap end_desktop_test EXIT
  export SCRIVEL=$1 WORK XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache
  export APP_DATA=$XDG_DATA_HOME/com.oskelworks.scrivel
  export SCRIVEL_UPDATE_ENDPOINT='https://127.0.0.1:9/api/desktop/update/?target={{target}}&arch={{arch}}&version={{current_version}}'
}

end_desktop_test() {
  if declare -F before_cleanup >/dev/null; then before_cleanup; fi
  rm -rf "$WORK"
}

# on_display FUNCTION: runs the function under a virtual 1280 x 800 display with a session bus of
# its own. The shell there has every function defined so far; it sees exported variables only.
on_display() {
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$(declare -f); $1"
}

# check DESCRIPTION COMMAND...: counts the command's outcome, naming a failure.
check() {
  local description=$1
  shift
  if "$@"; then
    passed=$((${passed:-0} + 1))
  else
    echo "FAILED: $description"
    failed=$((${failed:-0} + 1))
  fi
}

# check_summary: the tally; false when a check failed.
check_summary() {
  echo "${passed:-0} passed, ${failed:-0} failed"
  [ "${failed:-0}" = 0 ]
}

# wait_for_line PATTERN FILE [TENTHS]: waits until a line of FILE matches PATTERN, at most TENTHS
# tenths of a second (600 unless given); false when none came.
wait_for_line() {
  for _ in $(seq "${3:-600}"); do
    grep -q "$1" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  grep -q "$1" "$2" 2>/dev/null
}

# start_app LOG: the app started in the background with its standard error in LOG; $app is its
# process.
start_app() {
  "$SCRIVEL" 2>"$1" &
  app=$!
}

# stop_app: ends the app with SIGTERM; $app_status is its exit status.
stop_app() {
  kill -TERM "$app" 2>/dev/null || true
  app_status=0
  # shellcheck disable=SC2034 # read by the tests
  wait "$app" 2>/dev/null || app_status=$?
}

# scrivel_window main|question: a visible window titled Scrivel: the main window (900 px wide or
# more; the start banner has the same title and is gone once the main window shows), or the
# smaller update question beside it. Empty when there is none.
scrivel_window() {
  xdotool search --onlyvisible --name '^Scrivel$' 2>/dev/null | while read -r candidate; do
    width=$(xdotool getwindowgeometry "$candidate" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    if [ "$1" = main ]; then
      [ "${width:-0}" -ge 900 ] && echo "$candidate"
    else
      [ "${width:-0}" -lt 900 ] && echo "$candidate"
    fi
  done | head -1
}

# wait_for_window main|question: the window once it shows, waiting at most 10 s; empty when it
# never did.
wait_for_window() {
  local window=
  for _ in $(seq 100); do
    window=$(scrivel_window "$1")
    [ -n "$window" ] && break
    sleep 0.1
  done
  echo "$window"
}

# open_main_window: starts the app (standard error in $WORK/app.err), waits for its main window
# and puts it at the display's top left corner at 1280 x 800, so window and screen positions are
# the same; $window is the window. False, with the app stopped, when no main window showed.
open_main_window() {
  start_app "$WORK/app.err"
  wait_for_line 'main window shown' "$WORK/app.err" ||
    { echo "FAILED: the main window never showed"; stop_app; return 1; }
  window=$(wait_for_window main)
  [ -n "$window" ] || { echo "FAILED: no main window"; stop_app; return 1; }
  xdotool windowmove --sync "$window" 0 0 windowsize --sync "$window" 1280 800 2>/dev/null || true
}

# click X Y: a left click at a screen position.
click() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool click 1
  sleep 0.5
}

# create_square_canvas: a new square canvas from the empty explorer: its "Create a canvas" button,
# then the new canvas dialog's square preset (centres in the 1280 x 800 main window).
create_square_canvas() {
  sleep 2
  click 756 450
  sleep 1
  click 640 278
}

# draw_until_saved X Y DX DY STEPS: a mouse stroke from (X, Y) in STEPS steps of (DX, DY), drawn
# again until the drawing's autosave writes a project file (a stroke drawn before the engine has
# started is not kept; each save comes half a second after the change). Prints the file; nothing
# when none came or the app ended.
draw_until_saved() {
  local projects=$APP_DATA/Documents/projects file=
  for _ in $(seq 12); do
    kill -0 "$app" 2>/dev/null || break
    xdotool mousemove "$1" "$2"
    xdotool mousedown 1
    for step in $(seq 1 "$5"); do
      xdotool mousemove "$(($1 + step * $3))" "$(($2 + step * $4))"
      sleep 0.02
    done
    xdotool mouseup 1
    for _ in $(seq 50); do
      file=$(find "$projects" -name '*.scrivfile' -size +0 2>/dev/null | head -1)
      [ -n "$file" ] && break 2
      sleep 0.1
    done
  done
  echo "$file"
}
