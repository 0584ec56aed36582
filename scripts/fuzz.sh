#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one: scripts/fuzz.sh <target> [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
# AddressSanitizer only: clang 14 cannot build some of our coroutines with UBSan or full coverage on.
CC=clang-14 CXX=clang++-14 "$root/scripts/build.sh" "$root/build/fuzz" Debug \
  -DOVALIN_FUZZ=ON -DOVALIN_BUILD_TESTS=OFF "-DCMAKE_CXX_FLAGS=-fsanitize=address -fno-omit-frame-pointer"
target="${1:?usage: scripts/fuzz.sh <fuzz target> [seconds]}"
seconds="${2:-120}"
corpus="$root/build/fuzz/corpus-$target"
mkdir -p "$corpus"
# Seeds kept in the repository (fuzz/corpus/<target>/) are read, never written; a fuzz/<target>.dict
# holds the words of the format.
seeds=()
[ -d "$root/fuzz/corpus/$target" ] && seeds+=("$root/fuzz/corpus/$target")
dict=()
[ -f "$root/fuzz/$target.dict" ] && dict+=("-dict=$root/fuzz/$target.dict")
export ASAN_OPTIONS="detect_leaks=0"
QT_QPA_PLATFORM=offscreen "$root/build/fuzz/fuzz/$target" -max_total_time="$seconds" "${dict[@]}" "$corpus" "${seeds[@]}"
