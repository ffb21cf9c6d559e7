#!/usr/bin/env bash
# `scrivel --self-test` under a virtual display with fresh data and cache folders: the report must
# be the last thing on standard output, agree with the exit status, and give each check exactly
# its expected result: a pass, or the failure text of an engine feature not built yet (see
# check_report.mjs).
set -euo pipefail
scrivel=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache timeout 180 \
  xvfb-run -a -s "-screen 0 1280x800x24" "$scrivel" --self-test >"$work/stdout" 2>"$work/stderr" ||
  status=$?
grep '^\[host\]' "$work/stderr" || true
node "$here/check_report.mjs" "$work/stdout" "$status" "$work/data/com.oskelworks.scrivel/kv.json"
