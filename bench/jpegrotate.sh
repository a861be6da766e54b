#!/usr/bin/env bash
# Lossless rotation of a 6000 x 4000 JPEG: Lumora's transformation (under Wine)
# against jpegtran (native) on the same file, best of several runs each.
#   bench/jpegrotate.sh [build folder]    (default: $LUMORA_BUILD or build/)
# Needs the jpegrotate target built in that folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${LUMORA_BUILD:-$here/build}}"
exe="$build/bin/jpegrotate.exe"
runs="${JPEGROTATE_RUNS:-5}"
[ -f "$exe" ] || { echo "missing $exe: build the jpegrotate target first" >&2; exit 1; }

work=$(mktemp -d /tmp/jpegrotate.XXXXXX)
started_wine=0
cleanup() {
  if [ "$started_wine" = 1 ]; then lumora_wine_down; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A camera-sized picture with some texture, 4:2:0 at quality 92.
/usr/bin/convert -size 1500x1000 -seed 3 plasma:fractal -resize '6000x4000!' \
  -attenuate 0.5 +noise Gaussian -sampling-factor 2x2 -quality 92 "$work/big.jpg"
echo "input: 6000 x 4000, $(stat -c %s "$work/big.jpg") bytes"

best_ns=""
for _ in $(seq "$runs"); do
  t0=$(date +%s%N)
  jpegtran -copy all -trim -rotate 90 -outfile "$work/ref.jpg" "$work/big.jpg"
  t1=$(date +%s%N)
  ns=$((t1 - t0))
  if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
done
ref_ms=$(awk -v n="$best_ns" 'BEGIN { printf "%.1f", n / 1e6 }')

if [ -z "${WINEPREFIX:-}" ]; then
  # shellcheck source=../tools/wine-env.sh
  . "$here/tools/wine-env.sh"
  lumora_wine_up
  started_wine=1
fi
ours=$(wine "$exe" "Z:$work/big.jpg" "Z:$work/ours.jpg" 5 "$runs" | tr -d '\r')
echo "$ours" | sed 's/^/  lumora /'
ours_ms=$(echo "$ours" | awk '/^best_ms/ { print $2 }')

same="no"
if cmp -s <(djpeg -pnm "$work/ref.jpg") <(djpeg -pnm "$work/ours.jpg"); then same="yes"; fi

echo "jpegtran (native): best ${ref_ms} ms of $runs"
echo "lumora (wine):     best ${ours_ms} ms of $runs"
echo "same pixels as jpegtran: $same"
awk -v a="$ours_ms" -v b="$ref_ms" 'BEGIN { printf "ratio lumora/jpegtran: %.2f (target: at most 1.50)\n", a / b }'
