#!/usr/bin/env bash
# Renders the program's icon from its drawing (dist/icons/hicolor/scalable/apps/ovalin.svg) into the PNG
# sizes a desktop looks for, beside it under dist/icons/hicolor. The PNGs are committed: run this after
# changing the drawing. Needs rsvg-convert (package librsvg2-bin, in scripts/install-deps.sh).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
icons="$root/dist/icons/hicolor"
svg="$icons/scalable/apps/ovalin.svg"

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "render-icons: rsvg-convert not found (package librsvg2-bin; scripts/install-deps.sh installs it)" >&2
  exit 1
fi
for size in 16 24 32 48 64 128 256 512; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --format png "$svg" -o "$icons/${size}x${size}/apps/ovalin.png"
done
