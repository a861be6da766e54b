#!/usr/bin/env bash
# Slider drag benchmark: a 6000 x 4000 K7R (k7rwrite) and JPEG (ImageMagick),
# then bench adjust_drag under Wine: 30 exposure values dragged on each file's
# adjustment panel in a 1600 x 1000 preview at fit.
#   bench/adjust_drag.sh [build folder]    (default: $LUMORA_BUILD or build/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${LUMORA_BUILD:-$here/build}}"
exe="$build/bin/adjust_drag.exe"
k7rwrite="$build/bin/k7rwrite.exe"
for f in "$exe" "$k7rwrite"; do
  [ -f "$f" ] || { echo "missing $f: build the adjust_drag and k7rwrite targets first" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "missing tool: convert" >&2; exit 1; }
# shellcheck source=SCRIPTDIR/common.sh
. "$here/bench/common.sh"
bench_work adjust_drag
echo "making 6000 x 4000 pictures ..." >&2
convert -size 750x500 -seed 7 plasma:fractal -resize '6000x4000!' -attenuate 0.4 +noise Gaussian \
  -sampling-factor 2x2 -quality 92 "$work/IMG_01.jpg"
bench_wine_up
wine "$k7rwrite" --scene 6000x4000 "Z:$work/RAW_00.k7r" >/dev/null
cat "$work"/* >/dev/null
wine "$exe" "Z:${work//\//\\}" RAW_00.k7r IMG_01.jpg | tr -d '\r'
