#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one: scripts/fuzz.sh <target> [seconds] [libFuzzer options...]
# The target starts from its checked-in seeds (fuzz/corpus/<target>, real answers of the kinds it
# reads) copied into its work corpus, with the dictionary of the keys it reads (fuzz/<target>.dict).
# OVALIN_FUZZ_UNSEEDED=1 runs it bare instead (a fresh corpus, no seeds, no dictionary), to compare.
# It runs at low priority (nice 10): the machines are shared.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
target="${1:?usage: scripts/fuzz.sh <fuzz target> [seconds] [libFuzzer options...]}"
seconds="${2:-120}"
shift $(( $# >= 2 ? 2 : 1 ))
# AddressSanitizer only: clang 14 cannot build some of our coroutines with UBSan or full coverage on.
CC=clang-14 CXX=clang++-14 OVALIN_TARGETS="$target" "$root/scripts/build.sh" "$root/build/fuzz" Debug \
  -DOVALIN_FUZZ=ON -DOVALIN_BUILD_TESTS=OFF "-DCMAKE_CXX_FLAGS=-fsanitize=address -fno-omit-frame-pointer"
args=(-max_total_time="$seconds")
if [ -n "${OVALIN_FUZZ_UNSEEDED:-}" ]; then
  corpus="$(mktemp -d "$root/build/fuzz/unseeded-$target.XXXXXX")"
else
  corpus="$root/build/fuzz/corpus-$target"
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/$target" ]; then
    cp -n "$root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  fi
  if [ -f "$root/fuzz/$target.dict" ]; then
    args+=(-dict="$root/fuzz/$target.dict")
  fi
fi
export ASAN_OPTIONS="detect_leaks=0"
QT_QPA_PLATFORM=offscreen nice -n 10 "$root/build/fuzz/fuzz/$target" "${args[@]}" "$@" "$corpus"
