#!/bin/sh
# Runs each fuzz target for a bounded time (default 300 s each), seeded with the test data.
# Usage: run.sh [seconds] [build folder] [targets...]. Crashes are written to
# <build folder>/crashes. LUMIVALE_FUZZ_RUNS=<n> also stops each target after n inputs;
# LUMIVALE_FUZZ_PREBUILT=1 uses the binaries already in the build folder (see build.sh for
# LUMIVALE_FUZZ_SANITIZERS).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-300}
out=${2:-"$root/build-fuzz"}
shift 2 2>/dev/null || shift $#
targets=${*:-FuzzJSONValue FuzzHookEditor FuzzHelperRequest FuzzChannelDatagram FuzzCommandURL}
runs=${LUMIVALE_FUZZ_RUNS:+-runs=$LUMIVALE_FUZZ_RUNS}
[ -n "${LUMIVALE_FUZZ_PREBUILT:-}" ] || "$here/build.sh" "$out"
mkdir -p "$out/crashes"
for target in $targets; do
  [ "$target" != FuzzCommandURL ] || continue # below, with its own seeds
  corpus="$out/corpus-$target"
  mkdir -p "$corpus"
  case $target in
  FuzzHelperRequest)
    # One request of each form the protocol knows, and a deep one.
    printf '%s' '{"args":{"clientID":"cli.1","reason":"r","ttl":90},"id":1,"method":"acquireLeaseWithClientID:ttl:reason:reply:"}' > "$corpus/acquire"
    printf '%s' '{"args":{"clientID":"cli.1","ttl":90.5},"id":2,"method":"renewLeaseWithClientID:ttl:reply:"}' > "$corpus/renew"
    printf '%s' '{"args":{"clientID":"a","externalDisplayConnected":false,"forceSleepIfLidClosed":true},"id":3,"method":"releaseLeaseWithClientID:forceSleepIfLidClosed:externalDisplayConnected:reply:"}' > "$corpus/release"
    printf '%s' '{"args":{"percent":8},"id":4,"method":"setEmergencyFloorWithPercent:reply:"}' > "$corpus/floor"
    printf '%s' '{"args":{},"id":5,"method":"statusWithReply:"}' > "$corpus/status"
    printf '%s' '{"args":{"a":[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]},"id":6,"method":"sleepNowWithReply:"}' > "$corpus/deep"
    ;;
  FuzzChannelDatagram)
    printf '%s' '{"name":"org.example.agentEvent","userInfo":{"agent":"claude","event":"start","session":"s1"}}' > "$corpus/event"
    printf '%s' '{"name":"org.example.command","userInfo":{"url":"lumivale://start?minutes=5"}}' > "$corpus/command"
    printf '%s' '{"name":"n","userInfo":{"a":[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]}}' > "$corpus/deep"
    ;;
  esac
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
  # shellcheck disable=SC2086 # $runs is one word or none
  "$out/$target" "$corpus" -max_total_time="$seconds" $runs -max_len=65536 -timeout=10 \
    -dict="$here/json.dict" -artifact_prefix="$out/crashes/$target-" -print_final_stats=1
done

# The command URL grammar, seeded with the commands themselves.
case " $targets " in *" FuzzCommandURL "*) ;; *) exit 0 ;; esac
corpus="$out/corpus-FuzzCommandURL"
mkdir -p "$corpus"
for url in lumivale://on lumivale:toggle "lumivale:///stop/" "lumivale://timer?minutes=30" "lumivale://auto?state=TRUE"; do
  printf '%s' "$url" > "$corpus/$(printf '%s' "$url" | md5sum | cut -c1-12)"
done
# shellcheck disable=SC2086
"$out/FuzzCommandURL" "$corpus" -max_total_time="$seconds" $runs -max_len=512 -timeout=10 \
  -dict="$here/command-url.dict" -artifact_prefix="$out/crashes/FuzzCommandURL-" -print_final_stats=1
