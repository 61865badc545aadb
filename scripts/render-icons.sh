#!/usr/bin/env bash
# Renders the hicolor PNG sizes of the program's icon from its SVG. Run it after
# changing dist/icons/orcavix.svg and commit the PNGs: building and
# packaging then need no SVG renderer. Needs rsvg-convert (package librsvg2-bin).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
svg="$root/dist/icons/orcavix.svg"
for size in 16 22 24 32 48 64 128 256; do
    dir="$root/dist/icons/hicolor/${size}x${size}/apps"
    mkdir -p "$dir"
    rsvg-convert --width "$size" --height "$size" "$svg" --output "$dir/orcavix.png"
done
