#!/usr/bin/env bash
# Makes the JPEG and TIFF files of the folder loader's tests, good and bad.
#   loader_fixtures.sh <output folder>
# Runs natively (not under Wine): ImageMagick is a Linux program.
set -euo pipefail

out="${1:?output folder}"
CONVERT=/usr/bin/convert   # ImageMagick itself, not a stand-in earlier on PATH
command -v "$CONVERT" >/dev/null || { echo "missing tool: $CONVERT" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
cd "$out"

"$CONVERT" -size 640x480 -seed 21 plasma:fractal -quality 90 land.jpg
"$CONVERT" -size 300x400 -seed 22 plasma:fractal -quality 90 port.jpg
"$CONVERT" -size 320x200 -seed 23 plasma:fractal -compress none tiff.tif
"$CONVERT" -size 2000x1500 -seed 24 plasma:fractal -quality 92 big.jpg
"$CONVERT" -size 16x12 -seed 25 plasma:fractal -quality 80 tiny.jpg
"$CONVERT" -size 64x48 xc:'#3070c0' -quality 90 cached.jpg
# Cut inside the entropy-coded data: the header reads, the pixels do not.
size=$(stat -c %s land.jpg)
head -c $((size / 2)) land.jpg > truncated.jpg
printf 'this is a text file, not a picture\n' > text.jpg
: > zero.jpg
