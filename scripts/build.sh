#!/usr/bin/env bash
# Configures and builds Ovalin into a build folder: scripts/build.sh <dir> <build type> [cmake args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
type="$1"; shift
jobs="${OVALIN_JOBS:-$(nproc)}"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
