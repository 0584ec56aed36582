#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them: scripts/bench.sh [benchmark name regex]
# Only the benchmarks whose name matches are built and run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
filter="${1:-.}"
names=()
for src in "$root"/bench/bench_*.cpp; do
  name="$(basename "$src" .cpp)"
  [[ "$name" =~ $filter ]] && names+=("$name")
done
if [ ${#names[@]} -eq 0 ]; then
  echo "no benchmark matches '$filter'" >&2
  exit 1
fi
OVALIN_TARGETS="${names[*]}" "$root/scripts/build.sh" "$root/build/bench" Release -DOVALIN_BENCH=ON
for name in "${names[@]}"; do
  b="$root/build/bench/bench/$name"
  # Only the programs themselves: the build folder also holds bench_*_autogen directories.
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $name"
  # Inside the test environment: some benchmarks need its session bus and throw-away keyring.
  "$root/scripts/test-env.sh" env QT_QPA_PLATFORM=offscreen "$b"
done
