#!/usr/bin/env bash
# A normal run whose update check cannot reach the service (a closed local port) logs the failure
# and keeps running: well past the check and the web engine's idle clean-up, the app is alive,
# has reported no sanitizer fault, and SIGTERM ends it with status 0.
set -euo pipefail
source "$(dirname "$0")/app_session.sh"
begin_desktop_test "$1"

run_on_display() {
  start_app "$WORK/app.err"
  wait_for_line '^\[updater\] check' "$WORK/app.err" || true
  check "the failed update check is logged" grep -q '^\[updater\] check.*127.0.0.1' "$WORK/app.err"
  # Under load the page may report ready after the check: it is waited for, not assumed.
  check "the page reported ready" wait_for_line 'app_ready' "$WORK/app.err"
  # The web engine releases its idle script contexts some seconds after the last message.
  sleep 20
  check "the app keeps running after the failed check" kill -0 "$app"
  stop_app
  check "SIGTERM ends the app with status 0 (it was $app_status)" [ "$app_status" = 0 ]
  check "no sanitizer fault is reported" \
    bash -c "! grep -E 'runtime error|ERROR: AddressSanitizer' '$WORK/app.err'"
  grep -E '^\[(host|updater)\]' "$WORK/app.err" || true
  check_summary
}

on_display run_on_display
