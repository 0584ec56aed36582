#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them: scripts/bench.sh [benchmark name regex]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/bench" Release -DOVALIN_BENCH=ON
filter="${1:-.}"
for b in "$root"/build/bench/bench/bench_*; do
  [ -x "$b" ] || continue
  name="$(basename "$b")"
  [[ "$name" =~ $filter ]] || continue
  echo "== $name"
  QT_QPA_PLATFORM=offscreen "$b"
done
