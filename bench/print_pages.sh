#!/usr/bin/env bash
# Print benchmark: twelve JPEGs and twelve K7R files of 6000 x 4000, made here
# (ImageMagick, the project's k7rwrite), each set printed through the print
# dialog on the "4 per page" template at 300 dpi to a printer on a file port.
#   bench/print_pages.sh [build folder]    (default: $LUMORA_BUILD or build/)
# PRINT_BENCH_COUNT changes the number of pictures per set.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${LUMORA_BUILD:-$here/build}}"
exe="$build/bin/print_pages.exe"
k7rwrite="$build/bin/k7rwrite.exe"
count="${PRINT_BENCH_COUNT:-12}"
for f in "$exe" "$k7rwrite"; do
  [ -f "$f" ] || { echo "missing $f: build the print_pages and k7rwrite targets first" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "missing tool: convert (ImageMagick)" >&2; exit 1; }
# shellcheck source=SCRIPTDIR/common.sh
. "$here/bench/common.sh"
bench_work print_pages
mkdir -p "$work/jpeg" "$work/raw"
echo "making $count JPEGs and $count K7R files of 6000 x 4000 ..."
seq 1 "$count" | xargs -P "$(nproc)" -I{} convert -size 750x500 -seed {} plasma:fractal \
  -resize '6000x4000!' -attenuate 0.4 +noise Gaussian -quality 92 "$work/jpeg/IMG_{}.jpg"
export LUMORA_BUILD="$build"
. "$here/tools/wine-env.sh"
LUMORA_OWN_DISPLAY=1
lumora_wine_up
started_wine=1
wine "$k7rwrite" --scene 6000x4000 "Z:$(printf '%s' "$work/raw/RAW_1.k7r" | tr '/' '\\')" >/dev/null
for i in $(seq 2 "$count"); do cp "$work/raw/RAW_1.k7r" "$work/raw/RAW_$i.k7r"; done
cd "$build/bin"
for set in jpeg raw; do
  wine "$exe" "Z:$(printf '%s' "$work/$set" | tr '/' '\\')" "$set" 2>/dev/null | grep -v '^PROF' || true
done
