#!/usr/bin/env bash
# Batch save benchmark: one 6000 x 4000 K7R file made by k7rwrite and copied
# to 20, then saveas_batch under Wine: seconds per file of the save loop at
# full and at half size, beside the image model's own develop and save of one
# file measured in the same run.
#   bench/saveas_batch.sh [build folder]    (default: $LUMORA_BUILD or build/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${LUMORA_BUILD:-$here/build}}"
exe="$build/bin/saveas_batch.exe"
k7rwrite="$build/bin/k7rwrite.exe"
for f in "$exe" "$k7rwrite"; do
  [ -f "$f" ] || { echo "missing $f: build the saveas_batch and k7rwrite targets first" >&2; exit 1; }
done
# shellcheck source=SCRIPTDIR/common.sh
. "$here/bench/common.sh"
bench_work saveas_batch
mkdir -p "$work/raw" "$work/out"
bench_wine_up
echo "making 20 K7R files of 6000 x 4000 ..." >&2
wine "$k7rwrite" --scene 6000x4000 "Z:$work/raw/RAW_01.k7r" >/dev/null
for i in $(seq -w 2 20); do cp "$work/raw/RAW_01.k7r" "$work/raw/RAW_$i.k7r"; done
cat "$work"/raw/* >/dev/null
wine "$exe" "Z:${work//\//\\}\\raw" "Z:${work//\//\\}\\out" | tr -d '\r'
