#!/usr/bin/env bash
# The histogram's cost per frame under Wine: a new picture (count, base
# picture, bands) and a threshold move (re-blend), at fit size and at
# 6000 x 4000; the pictures are made by the program itself.
#   bench/histogram.sh [build folder]    (default: $LUMORA_BUILD or build/)
# Needs the bench_histogram target built in that folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${LUMORA_BUILD:-$here/build}}"
exe="$build/bin/bench_histogram.exe"
[ -f "$exe" ] || { echo "missing $exe: build the bench_histogram target first" >&2; exit 1; }

# shellcheck source=SCRIPTDIR/common.sh
. "$here/bench/common.sh"
bench_work histogram
bench_wine_up
wine "$exe" "${HISTOGRAM_RUNS:-9}" | tr -d '\r'
