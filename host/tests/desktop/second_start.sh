#!/usr/bin/env bash
# A second start while the app runs opens no second window: it hands itself to the running
# process (which raises its window) and ends. SIGTERM then closes the app and saves the main
# window's geometry. A self-test started beside the running app runs in full in folders of its
# own, and the app's store holds nothing of it afterwards.
set -euo pipefail
scrivel=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache SCRIVEL=$scrivel WORK=$work HERE=$here
# The app's update check stays on this machine: a closed local port instead of the update service.
export SCRIVEL_UPDATE_ENDPOINT='https://127.0.0.1:9/api/desktop/update/?target={{target}}&arch={{arch}}&version={{current_version}}'

run_on_display() {
  passed=0
  failed=0
  check() {  # check DESCRIPTION COMMAND...
    local description=$1
    shift
    if "$@"; then passed=$((passed + 1)); else echo "FAILED: $description"; failed=$((failed + 1)); fi
  }

  "$SCRIVEL" 2>"$WORK/first.err" &
  first=$!
  for _ in $(seq 600); do
    grep -q 'main window shown' "$WORK/first.err" && break
    sleep 0.1
  done
  check "the first start shows its main window" grep -q 'main window shown' "$WORK/first.err"

  timeout 180 "$SCRIVEL" --self-test >"$WORK/self-test.out" 2>"$WORK/self-test.err" &
  self_test=$!

  second_status=0
  timeout 20 "$SCRIVEL" >"$WORK/second.out" 2>&1 || second_status=$?
  sleep 0.5
  check "the second start ends at once with status 0 (it was $second_status)" [ "$second_status" = 0 ]
  check "the first start keeps running" kill -0 "$first"
  check "the running app raises its window" grep -q 'second start' "$WORK/first.err"

  kill -TERM "$first"
  first_status=0
  wait "$first" || first_status=$?
  check "SIGTERM ends the app with status 0 (it was $first_status)" [ "$first_status" = 0 ]
  check "the main window's geometry is saved" \
    grep -q '"main"' "$XDG_DATA_HOME/com.oskelworks.scrivel/window-state.json"

  self_test_status=0
  wait "$self_test" || self_test_status=$?
  check "the self-test beside the app gives its full report" \
    node "$HERE/check_report.mjs" "$WORK/self-test.out" "$self_test_status"
  check "the app's store holds nothing of the self-test" \
    bash -c "! grep -q selftest '$XDG_DATA_HOME/com.oskelworks.scrivel/kv.json'"
  grep '^\[host\]' "$WORK/first.err" "$WORK/second.out" || true
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}

dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$(declare -f run_on_display); run_on_display"
