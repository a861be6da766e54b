#!/usr/bin/env bash
# Saving from the preview window: one 6000 x 4000 JPEG made here with
# ImageMagick, then bench preview_save under Wine: the window's save with an
# exposure adjustment (through its progress dialog, and the save itself
# without the dialog, split into processing and writing) beside the image
# model's own decode and save of the same file, in the same run.
#   bench/preview_save.sh [build folder]    (default: $LUMORA_BUILD or build/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${LUMORA_BUILD:-$here/build}}"
exe="$build/bin/preview_save.exe"
[ -f "$exe" ] || { echo "missing $exe: build the preview_save target first" >&2; exit 1; }
command -v convert >/dev/null || { echo "missing tool: convert" >&2; exit 1; }
# shellcheck source=SCRIPTDIR/common.sh
. "$here/bench/common.sh"
bench_work preview_save
echo "making a 6000 x 4000 picture ..." >&2
mkdir -p "$work/pictures" "$work/out"
convert -size 750x500 -seed 3 plasma:fractal -resize '6000x4000!' -attenuate 0.4 +noise Gaussian \
  -sampling-factor 2x2 -quality 92 "$work/pictures/IMG_01.jpg"
bench_wine_up
cat "$work/pictures"/* >/dev/null
wine "$exe" "Z:${work//\//\\}\\pictures" IMG_01.jpg "Z:${work//\//\\}\\out" | tr -d '\r'
for f in "$work"/out/*; do
  [ -f "$f" ] && echo "written $(basename "$f"): $(identify -format '%m %wx%h %z-bit' "$f") $(stat -c %s "$f") bytes"
done
