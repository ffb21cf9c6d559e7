#!/usr/bin/env bash
# A second start while the app runs opens no second window: it hands itself to the running
# process (which raises its window) and ends. SIGTERM then closes the app and saves the main
# window's geometry. A self-test started beside the running app runs in full in folders of its
# own, and the app's store holds nothing of it afterwards.
set -euo pipefail
source "$(dirname "$0")/app_session.sh"
begin_desktop_test "$1"
HERE=$(cd "$(dirname "$0")" && pwd)
export HERE

run_on_display() {
  start_app "$WORK/first.err"
  check "the first start shows its main window" wait_for_line 'main window shown' "$WORK/first.err"

  timeout 180 "$SCRIVEL" --self-test >"$WORK/self-test.out" 2>"$WORK/self-test.err" &
  self_test=$!

  second_status=0
  timeout 20 "$SCRIVEL" >"$WORK/second.out" 2>&1 || second_status=$?
  sleep 0.5
  check "the second start ends at once with status 0 (it was $second_status)" [ "$second_status" = 0 ]
  check "the first start keeps running" kill -0 "$app"
  check "the running app raises its window" grep -q 'second start' "$WORK/first.err"

  stop_app
  check "SIGTERM ends the app with status 0 (it was $app_status)" [ "$app_status" = 0 ]
  check "the main window's geometry is saved" grep -q '"main"' "$APP_DATA/window-state.json"

  self_test_status=0
  wait "$self_test" || self_test_status=$?
  check "the self-test beside the app gives its full report" \
    node "$HERE/check_report.mjs" "$WORK/self-test.out" "$self_test_status"
  check "the app's store holds nothing of the self-test" \
    bash -c "! grep -q selftest '$APP_DATA/kv.json'"
  grep '^\[host\]' "$WORK/first.err" "$WORK/second.out" || true
  check_summary
}

on_display run_on_display
