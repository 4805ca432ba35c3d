#!/bin/sh
# Runs each fuzz target for a bounded time (default 300 s each), from the seeds that the tests
# replay. Usage: run.sh [seconds] [build folder] [targets...]. Crashes are written to
# <build folder>/crashes. LUMIVALE_FUZZ_RUNS=<n> also stops each target after n inputs;
# LUMIVALE_FUZZ_PREBUILT=1 uses the binaries already in the build folder (see build.sh for
# LUMIVALE_FUZZ_SANITIZERS).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-300}
out=${2:-"$root/build-fuzz"}
shift 2 2>/dev/null || shift $#
runs=${LUMIVALE_FUZZ_RUNS:+-runs=$LUMIVALE_FUZZ_RUNS}
[ -n "${LUMIVALE_FUZZ_PREBUILT:-}" ] || "$here/build.sh" "$out"
targets=${*:-$(cut -d'|' -f1 "$out/Tests/Fuzz/fuzz-targets")}
mkdir -p "$out/crashes"
for target in $targets; do
  line=$(grep "^$target|" "$out/Tests/Fuzz/fuzz-targets") || { echo "no fuzz target $target" >&2; exit 2; }
  IFS='|' read -r _ maxLength dictionary leadingBytes seedFolders <<END
$line
END
  # libFuzzer adds what it finds to the first corpus folder: a copy of the seeds, each seed once
  # per leading byte for the targets that read a selector from their first byte.
  corpus="$out/corpus-$target"
  mkdir -p "$corpus"
  oldIFS=$IFS
  IFS=';'
  for folder in $seedFolders; do
    for seed in "$folder"/*; do
      name=$(basename "$seed")
      if [ -z "$leadingBytes" ]; then
        cp "$seed" "$corpus/$name"
        continue
      fi
      IFS=','
      for byte in $leadingBytes; do
        { printf "\\$(printf '%03o' "$byte")"; cat "$seed"; } > "$corpus/$byte-$name"
      done
      IFS=';'
    done
  done
  IFS=$oldIFS
  # shellcheck disable=SC2086 # $runs is one word or none
  "$out/Tests/Fuzz/$target" "$corpus" -max_total_time="$seconds" $runs -max_len="$maxLength" -timeout=10 \
    -dict="$dictionary" -artifact_prefix="$out/crashes/$target-" -print_final_stats=1
done
