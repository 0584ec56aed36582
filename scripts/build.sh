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
  # Paths under the checkout are hashed relative to it, and the compiler's working folder is left out of
  # the key, so a clone in another folder (as CI makes) reuses what this one compiled. The settings ride
  # in the launcher itself, so a later `cmake --build` or `ninja` in this folder keeps them too.
  cc="env;CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=true;ccache"
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$cc" "-DCMAKE_C_COMPILER_LAUNCHER=$cc")
fi
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@" >/dev/null
targets=()
if [ -n "${OVALIN_TARGETS:-}" ]; then
  read -r -a names <<<"$OVALIN_TARGETS"
  for t in "${names[@]}"; do targets+=(--target "$t"); done
fi
cmake --build "$dir" -j "$jobs" "${targets[@]}"
