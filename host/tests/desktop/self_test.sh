#!/usr/bin/env bash
# `scrivel --self-test` under a virtual display: the report must be the last thing on standard
# output, agree with the exit status, and give each check exactly its expected result: a pass, or
# the failure text of an engine feature not built yet (see check_report.mjs). The run uses folders
# of its own: the user's data and cache folders (here filled with a store, a document and a log)
# stay byte for byte as they were, and its temporary folder is gone afterwards. The page's console
# lines join the app's diagnostic lines on standard error.
set -euo pipefail
source "$(dirname "$0")/app_session.sh"
begin_desktop_test "$1"
here=$(cd "$(dirname "$0")" && pwd)
data=$APP_DATA
mkdir -p "$data/Documents/Projects" "$data/logs" "$WORK/cache/com.oskelworks.scrivel/Caches" "$WORK/tmp"
printf '{"desktop":{"system-language":"fr-FR"},"default":{"tips-v1":"seen"}}' >"$data/kv.json"
printf 'project bytes' >"$data/Documents/Projects/first.scrivfile"
printf '[unix 1] v0.1.0 an old line\n' >"$data/logs/scrivel.log"

# Every entry of the app's folders in the user's data and cache homes with its type, mode, size,
# time of change and content hash.
user_folders() {
  (cd "$WORK" && find {data,cache}/com.oskelworks.scrivel -printf '%p %y %m %s %T@\n' | sort &&
    find {data,cache}/com.oskelworks.scrivel -type f -print0 | sort -z | xargs -0 sha256sum)
}
user_folders >"$WORK/before"

status=0
TMPDIR=$WORK/tmp timeout 180 \
  xvfb-run -a -s "-screen 0 1280x800x24" "$SCRIVEL" --self-test >"$WORK/stdout" 2>"$WORK/stderr" ||
  status=$?
grep '^\[host\]' "$WORK/stderr" || true

failed=0
node "$here/check_report.mjs" "$WORK/stdout" "$status" || failed=1
# The page's console, its engine worker's included, reaches the diagnostic stream, never the
# report's standard output.
if ! grep -q 'CONSOLE.*\[MorvoEngine\] attach: ' "$WORK/stderr"; then
  echo "FAILED: the engine worker's console line is not on standard error" >&2
  failed=1
fi
if grep -q 'CONSOLE' "$WORK/stdout"; then
  echo "FAILED: console lines on standard output" >&2
  failed=1
fi
if ! user_folders | diff "$WORK/before" - >&2; then
  echo "FAILED: the self-test changed the user's folders (above)" >&2
  failed=1
fi
left=$(find "$WORK/tmp" -maxdepth 1 -name 'scrivel-self-test-*')
if [ -n "$left" ]; then
  echo "FAILED: the self-test left its folder behind: $left" >&2
  failed=1
fi
exit "$failed"
