#!/bin/sh
# Runs each fuzz target for a bounded time (default 300 s each), seeded with the test data.
# Usage: run.sh [seconds] [build folder]. Crashes are written to <build folder>/crashes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-300}
out=${2:-"$root/build-fuzz"}
"$here/build.sh" "$out"
mkdir -p "$out/crashes"
for target in FuzzJSONValue FuzzHookEditor; do
  corpus="$out/corpus-$target"
  mkdir -p "$corpus"
  for seed in "$root"/Tests/LumivaleIntegrationsTests/Data/*.json; do
    name=$(basename "$seed")
    if [ "$target" = FuzzHookEditor ]; then
      # The first byte picks the agent (byte % 5) and the tool path (byte / 5 % 4).
      for selector in 000 001 002 003 004 005 013 021; do
        { printf "\\$selector"; cat "$seed"; } > "$corpus/$selector-$name"
      done
    else
      cp "$seed" "$corpus/$name"
    fi
  done
  "$out/$target" "$corpus" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -dict="$here/json.dict" -artifact_prefix="$out/crashes/$target-" -print_final_stats=1
done

# The command URL grammar, seeded with the commands themselves.
corpus="$out/corpus-FuzzCommandURL"
mkdir -p "$corpus"
for url in lumivale://on lumivale:toggle "lumivale:///stop/" "lumivale://timer?minutes=30" "lumivale://auto?state=TRUE"; do
  printf '%s' "$url" > "$corpus/$(printf '%s' "$url" | md5sum | cut -c1-12)"
done
"$out/FuzzCommandURL" "$corpus" -max_total_time="$seconds" -max_len=512 -timeout=10 \
  -dict="$here/command-url.dict" -artifact_prefix="$out/crashes/FuzzCommandURL-" -print_final_stats=1
