#!/bin/sh
# Builds the fuzz targets with clang 14 and libFuzzer as their main(), in a CMake build folder of
# their own; the targets and what they link are the ones Tests/Fuzz/CMakeLists.txt declares.
# Usage: build.sh [build folder]. The targets land in <build folder>/Tests/Fuzz. Needs clang-14 and
# libclang-rt-14-dev (libFuzzer and the sanitizers' run-time libraries).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-"$root/build-fuzz"}
# LUMIVALE_FUZZ_SANITIZERS=off builds optimised binaries with libFuzzer alone, for long runs.
if [ "${LUMIVALE_FUZZ_SANITIZERS:-on}" = off ]; then
  sanitize=OFF optimise=-O2
else
  sanitize=ON optimise=-O1
fi
flags="$optimise -g -fsanitize=fuzzer-no-link"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DLUMIVALE_SANITIZE="$sanitize" \
  -DLUMIVALE_FUZZ_ENGINE=libFuzzer -DLUMIVALE_BUILD_BENCHMARKS=OFF
# shellcheck disable=SC2046 # one target name a word
cmake --build "$out" --target $(cut -d'|' -f1 "$out/Tests/Fuzz/fuzz-targets")
echo "built in $out/Tests/Fuzz"
