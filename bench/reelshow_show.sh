#!/usr/bin/env bash
# The program's slide show on camera-sized pictures: three 6000 x 4000 JPEGs
# and one of 12,000 x 8,000, made here with ImageMagick into a temporary
# folder, played full screen under Wine with each transition.
#   bench/reelshow_show.sh [build folder]    (default: $LUMORA_BUILD or build/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${LUMORA_BUILD:-$here/build}}"
exe="$build/bin/reelshow_show.exe"
[ -f "$exe" ] || { echo "missing $exe: build the reelshow_show target first" >&2; exit 1; }
CONVERT=/usr/bin/convert
command -v "$CONVERT" >/dev/null || { echo "missing tool: $CONVERT" >&2; exit 1; }

# shellcheck source=SCRIPTDIR/common.sh
. "$here/bench/common.sh"
bench_work reelshow_show

echo "making the JPEGs ..."
for i in 1 2 3; do
  "$CONVERT" -size 6000x4000 -seed $i plasma:fractal -blur 0x1 -quality 90 "$work/photo_$i.jpg" &
done
"$CONVERT" -size 12000x8000 gradient:navy-orange -quality 90 "$work/photo_4_huge.jpg" &
wait

bench_wine_up
wine "$exe" "Z:$work" "${REELSHOW_SECONDS:-3}" | tr -d '\r'
