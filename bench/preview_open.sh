#!/usr/bin/env bash
# Preview window benchmark: a folder of 6000 x 4000 pictures made here (one
# K7R by k7rwrite and JPEGs by ImageMagick, 22 files so that a walk of 20
# nexts fits), then bench_preview_open under Wine in a 1600 x 1000 preview.
#   bench/preview_open.sh [build folder]    (default: $LUMORA_BUILD or build/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${LUMORA_BUILD:-$here/build}}"
exe="$build/bin/preview_open.exe"
k7rwrite="$build/bin/k7rwrite.exe"
for f in "$exe" "$k7rwrite"; do
  [ -f "$f" ] || { echo "missing $f: build the preview_open and k7rwrite targets first" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "missing tool: convert" >&2; exit 1; }
# shellcheck source=SCRIPTDIR/common.sh
. "$here/bench/common.sh"
bench_work preview_open
echo "making 6000 x 4000 pictures ..." >&2
for i in $(seq -w 1 20); do
  convert -size 750x500 -seed "$i" plasma:fractal -resize '6000x4000!' -attenuate 0.4 +noise Gaussian \
    -sampling-factor 2x2 -quality 92 "$work/IMG_$i.jpg" &
done
wait
bench_wine_up
wine "$k7rwrite" --scene 6000x4000 "Z:$work/RAW_00.k7r" >/dev/null
cp "$work/RAW_00.k7r" "$work/RAW_21.k7r"
cat "$work"/* >/dev/null
wine "$exe" "Z:${work//\//\\}" RAW_00.k7r IMG_01.jpg | tr -d '\r'
