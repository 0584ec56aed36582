#!/usr/bin/env bash
# Configures and builds Ovalin into a build folder: scripts/build.sh <dir> <build type> [cmake args...]
# OVALIN_TARGETS (space-separated) limits the build to those targets; by default everything is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
type="$1"; shift
jobs="${OVALIN_JOBS:-$(nproc)}"
# ccache, where the machine has it, is used by CMakeLists.txt with keys taken relative to the checkout, so
# a clone in another folder reuses the objects of this one; nothing needs it.
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
targets=()
if [ -n "${OVALIN_TARGETS:-}" ]; then
  read -r -a names <<<"$OVALIN_TARGETS"
  for t in "${names[@]}"; do targets+=(--target "$t"); done
fi
cmake --build "$dir" -j "$jobs" "${targets[@]}"
