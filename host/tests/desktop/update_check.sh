#!/usr/bin/env bash
# The update check in the running app, against the local test update service (which offers
# version 99.0.0): a normal start asks the service 4 s after setup, with the app's target,
# architecture and version, and shows the native question; declining (Escape) changes nothing,
# and the app keeps running. A self-test run never contacts the service.
set -euo pipefail
scrivel=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server_pid=
cleanup() {
  exec 3>&- || true
  [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/server"
cp "$scrivel" "$work/scrivel"
# The app runs from a copy, so an update could only ever replace the copy.
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache SCRIVEL=$work/scrivel WORK=$work
export ORIGINAL=$scrivel

# The service: it ends when the pipe on descriptor 3 closes.
mkfifo "$work/server-in"
python3 "$here/../update/update_server.py" "$work/server" <"$work/server-in" >"$work/server/out" &
server_pid=$!
exec 3>"$work/server-in"
for _ in $(seq 300); do
  grep -q '^port ' "$work/server/out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^port //p' "$work/server/out")
[ -n "$port" ] || { echo "FAILED: the test update service did not start"; exit 1; }
printf '{"version":"99.0.0","url":"https://127.0.0.1:%s/pkg","size":4,"signature":"unused"}' \
  "$port" >"$work/server/check.json"
printf '{"/api/desktop/update/": {"status": 200, "file": "check.json"}}' >"$work/server/routes.json"
export SCRIVEL_UPDATE_ENDPOINT="https://127.0.0.1:$port/api/desktop/update/?target={{target}}&arch={{arch}}&version={{current_version}}"
export SCRIVEL_UPDATE_CA_FILE=$work/server/ca.pem
export SERVER_LOG=$work/server/requests.log

run_on_display() {
  passed=0
  failed=0
  check() {  # check DESCRIPTION COMMAND...
    local description=$1
    shift
    if "$@"; then passed=$((passed + 1)); else echo "FAILED: $description"; failed=$((failed + 1)); fi
  }

  # A self-test kept running well past the update delay.
  timeout 10 "$SCRIVEL" --self-test >/dev/null 2>"$WORK/self-test.err" || true
  check "a self-test never contacts the update service" bash -c "[ ! -s '$SERVER_LOG' ]"

  "$SCRIVEL" 2>"$WORK/app.err" &
  app=$!
  for _ in $(seq 300); do
    [ -s "$SERVER_LOG" ] && break
    sleep 0.1
  done
  check "a normal start asks the service with its target, architecture and version" \
    grep -qx "/api/desktop/update/?target=linux&arch=$(uname -m)&version=0.1.0" "$SERVER_LOG"
  # The banner (also titled Scrivel) is gone once the main window shows; then the question is the
  # small window titled Scrivel beside the 1280 x 820 main window.
  for _ in $(seq 300); do
    grep -q 'main window shown' "$WORK/app.err" && break
    sleep 0.1
  done
  question_window() {
    xdotool search --onlyvisible --name '^Scrivel$' 2>/dev/null | while read -r window; do
      width=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
      [ "${width:-0}" -lt 900 ] && echo "$window"
    done | head -1
  }
  dialog=
  for _ in $(seq 100); do
    dialog=$(question_window)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  check "the question shows in its own window titled Scrivel" [ -n "$dialog" ]
  # No window manager runs: focus the question directly, then decline with Escape.
  [ -n "$dialog" ] && xdotool windowfocus --sync "$dialog" key Escape
  sleep 1
  check "Escape declines and closes the question" [ -z "$(question_window)" ]
  check "declining downloads nothing" bash -c "[ \$(wc -l <'$SERVER_LOG') = 1 ]"
  check "declining keeps the app running" kill -0 "$app"
  check "declining writes no error line" bash -c "! grep -q '^\[updater\]' '$WORK/app.err'"
  check "the program file is unchanged" cmp -s "$SCRIVEL" "$ORIGINAL"
  kill -TERM "$app"
  wait "$app" || true
  check "nothing about the update is stored" \
    bash -c "! grep -qi 'update\|99.0.0' '$XDG_DATA_HOME/com.oskelworks.scrivel/kv.json' 2>/dev/null"
  grep -E '^\[(host|updater)\]' "$WORK/app.err" || true
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}

dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$(declare -f run_on_display); run_on_display"
