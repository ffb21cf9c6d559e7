#!/usr/bin/env bash
# The update check in the running app, against the local test update service (which offers
# version 99.0.0): a normal start asks the service 4 s after setup, with the app's target,
# architecture and version, and shows the native question; declining (Escape) changes nothing,
# and the app keeps running. A self-test run never contacts the service.
set -euo pipefail
source "$(dirname "$0")/app_session.sh"
here=$(cd "$(dirname "$0")" && pwd)
server_pid=
before_cleanup() {
  exec 3>&- || true
  [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null || true
}
begin_desktop_test "$1"
mkdir -p "$WORK/server"
# The app runs from a copy, so an update could only ever replace the copy.
cp "$1" "$WORK/scrivel"
export SCRIVEL=$WORK/scrivel ORIGINAL=$1

# The service: it ends when the pipe on descriptor 3 closes.
mkfifo "$WORK/server-in"
python3 "$here/../update/update_server.py" "$WORK/server" <"$WORK/server-in" >"$WORK/server/out" &
server_pid=$!
exec 3>"$WORK/server-in"
for _ in $(seq 300); do
  grep -q '^port ' "$WORK/server/out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^port //p' "$WORK/server/out")
[ -n "$port" ] || { echo "FAILED: the test update service did not start"; exit 1; }
printf '{"version":"99.0.0","url":"https://127.0.0.1:%s/pkg","size":4,"signature":"unused"}' \
  "$port" >"$WORK/server/check.json"
printf '{"/api/desktop/update/": {"status": 200, "file": "check.json"}}' >"$WORK/server/routes.json"
export SCRIVEL_UPDATE_ENDPOINT="https://127.0.0.1:$port/api/desktop/update/?target={{target}}&arch={{arch}}&version={{current_version}}"
export SCRIVEL_UPDATE_CA_FILE=$WORK/server/ca.pem
export SERVER_LOG=$WORK/server/requests.log

run_on_display() {
  # A self-test kept running well past the update delay.
  timeout 10 "$SCRIVEL" --self-test >/dev/null 2>"$WORK/self-test.err" || true
  check "a self-test never contacts the update service" bash -c "[ ! -s '$SERVER_LOG' ]"

  start_app "$WORK/app.err"
  for _ in $(seq 300); do
    [ -s "$SERVER_LOG" ] && break
    sleep 0.1
  done
  check "a normal start asks the service with its target, architecture and version" \
    grep -qx "/api/desktop/update/?target=linux&arch=$(uname -m)&version=0.1.0" "$SERVER_LOG"
  # The banner (also titled Scrivel) is gone once the main window shows; then the question is the
  # small window titled Scrivel beside the 1280 x 820 main window.
  wait_for_line 'main window shown' "$WORK/app.err" 300 || true
  dialog=$(wait_for_window question)
  check "the question shows in its own window titled Scrivel" [ -n "$dialog" ]
  # No window manager runs: focus the question directly, then decline with Escape.
  [ -n "$dialog" ] && xdotool windowfocus --sync "$dialog" key Escape
  sleep 1
  check "Escape declines and closes the question" [ -z "$(scrivel_window question)" ]
  check "declining downloads nothing" bash -c "[ \$(wc -l <'$SERVER_LOG') = 1 ]"
  check "declining keeps the app running" kill -0 "$app"
  check "declining writes no error line" bash -c "! grep -q '^\[updater\]' '$WORK/app.err'"
  check "the program file is unchanged" cmp -s "$SCRIVEL" "$ORIGINAL"
  stop_app
  check "nothing about the update is stored" \
    bash -c "! grep -qi 'update\|99.0.0' '$APP_DATA/kv.json' 2>/dev/null"
  grep -E '^\[(host|updater)\]' "$WORK/app.err" || true
  check_summary
}

on_display run_on_display
