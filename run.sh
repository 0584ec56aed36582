#!/usr/bin/env bash
# Installs what is missing, builds Ovalin (optimised, with debug info) and starts it with the given arguments,
# e.g. ./run.sh "ovalin://pair?..."
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
# The tests stay configured so that the fake PC target exists, but only the two programs are built.
OVALIN_TARGETS="ovalin ovalin-fake-pc" \
  "$root/scripts/build.sh" "$root/build/release" RelWithDebInfo -DOVALIN_BUILD_TESTS=ON
if [ -x "$root/scripts/install-desktop.sh" ]; then
  "$root/scripts/install-desktop.sh" "$root/build/release/ovalin" || true
fi
exec "$root/build/release/ovalin" "$@"
