#!/usr/bin/env bash
# A normal run whose update check cannot reach the service (a closed local port) logs the failure
# and keeps running: well past the check and the web engine's idle clean-up, the app is alive,
# has reported no sanitizer fault, and SIGTERM ends it with status 0.
set -euo pipefail
scrivel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache SCRIVEL=$scrivel WORK=$work
export SCRIVEL_UPDATE_ENDPOINT='https://127.0.0.1:9/api/desktop/update/?target={{target}}&arch={{arch}}&version={{current_version}}'

run_on_display() {
  passed=0
  failed=0
  check() {  # check DESCRIPTION COMMAND...
    local description=$1
    shift
    if "$@"; then passed=$((passed + 1)); else echo "FAILED: $description"; failed=$((failed + 1)); fi
  }

  "$SCRIVEL" 2>"$WORK/app.err" &
  app=$!
  for _ in $(seq 600); do
    grep -q '^\[updater\] check' "$WORK/app.err" && break
    sleep 0.1
  done
  check "the failed update check is logged" grep -q '^\[updater\] check.*127.0.0.1' "$WORK/app.err"
  check "the page reported ready" grep -q 'app_ready' "$WORK/app.err"
  # The web engine releases its idle script contexts some seconds after the last message.
  sleep 20
  check "the app keeps running after the failed check" kill -0 "$app"
  kill -TERM "$app" 2>/dev/null || true
  status=0
  wait "$app" || status=$?
  check "SIGTERM ends the app with status 0 (it was $status)" [ "$status" = 0 ]
  check "no sanitizer fault is reported" \
    bash -c "! grep -E 'runtime error|ERROR: AddressSanitizer' '$WORK/app.err'"
  grep -E '^\[(host|updater)\]' "$WORK/app.err" || true
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}

dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$(declare -f run_on_display); run_on_display"
