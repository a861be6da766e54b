#!/usr/bin/env bash
# Scale of the thumbnail browser: a folder of 5,000 small JPEGs made here with
# ImageMagick into a temporary folder, loaded in the main window under Wine
# and scrolled from top to bottom; prints the time per page and the working
# set after loading, halfway and at the end.
#   bench/browser_scale.sh [build folder]    (default: $LUMORA_BUILD or build/)
# BROWSER_SCALE_FILES changes the number of files.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${LUMORA_BUILD:-$here/build}}"
exe="$build/bin/browser_scale.exe"
files="${BROWSER_SCALE_FILES:-5000}"
[ -f "$exe" ] || { echo "missing $exe: build the browser_scale target first" >&2; exit 1; }
CONVERT=/usr/bin/convert
command -v "$CONVERT" >/dev/null || { echo "missing tool: $CONVERT" >&2; exit 1; }

# shellcheck source=SCRIPTDIR/common.sh
. "$here/bench/common.sh"
bench_work browser_scale

# One small picture per file, each its own (a plasma seeded by its number),
# 160 x 120 at quality 85, made in parallel.
echo "making $files JPEGs of 160 x 120 ..."
seq -f "%05g" 0 $((files - 1)) | xargs -P "$(nproc)" -I{} "$CONVERT" -size 160x120 -seed {} plasma:fractal \
  -quality 85 "$work/IMG_{}.jpg"
echo "  $(find "$work" -name '*.jpg' | wc -l) files, $(du -sm "$work" | cut -f1) MB"

bench_wine_up
wine "$exe" "Z:$work" | tr -d '\r'
