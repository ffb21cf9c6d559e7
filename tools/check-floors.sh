#!/usr/bin/env bash
# The engine's floors only point down: a file may include its own floor and the floors below it,
# never one above. Order, bottom first:
floors=(data image strokes renderer engine binding)
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A level
for i in "${!floors[@]}"; do level[${floors[$i]}]=$i; done
status=0
for floor in "${floors[@]}"; do
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$text")
    if [[ -n ${level[$target]+x} && ${level[$target]} -gt ${level[$floor]} ]]; then
      echo "$file:$line: the $floor floor includes the $target floor above it: $text" >&2
      status=1
    fi
  done < <(grep -rnE '^\s*#\s*include "[^/"]+/' "engine/$floor" || true)
done
exit $status
