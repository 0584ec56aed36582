#!/usr/bin/env bash
# Configures and builds Ovalin into a build folder: scripts/build.sh <dir> <build type> [cmake args...]
# OVALIN_TARGETS (space-separated) limits the build to those targets; by default everything is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
type="$1"; shift
jobs="${OVALIN_JOBS:-$(nproc)}"
launcher=()
# ccache, where the machine has it, makes rebuilds in a second checkout cheap; nothing needs it.
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@" >/dev/null
targets=()
if [ -n "${OVALIN_TARGETS:-}" ]; then
  read -r -a names <<<"$OVALIN_TARGETS"
  for t in "${names[@]}"; do targets+=(--target "$t"); done
fi
cmake --build "$dir" -j "$jobs" "${targets[@]}"
