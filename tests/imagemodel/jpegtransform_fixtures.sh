#!/usr/bin/env bash
# Makes the input JPEGs of the lossless transformation tests and the reference
# results of jpegtran for every transform, decoded to PNM files.
#   jpegtransform_fixtures.sh <output folder>
# Runs natively (not under Wine): the reference tools are Linux programs.
set -euo pipefail

out="${1:?output folder}"
CONVERT=/usr/bin/convert   # ImageMagick itself, not a stand-in earlier on PATH
for tool in "$CONVERT" jpegtran djpeg cjpeg; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
cd "$out"

# Source pictures: odd sizes, so that every transform meets partial MCUs.
"$CONVERT" -size 1001x750 -seed 11 plasma:fractal -sampling-factor 2x2 -quality 90 s420.jpg
"$CONVERT" -size 499x333 -seed 12 plasma:fractal -sampling-factor 2x1 -quality 90 s422.jpg
"$CONVERT" -size 259x183 -seed 13 plasma:fractal -sampling-factor 1x1 -quality 92 s444.jpg
"$CONVERT" -size 201x137 -seed 14 plasma:fractal -colorspace Gray -quality 90 gray.jpg
# A greyscale file that declares 2x2 sampling; a progressive 4:2:0 file with
# restart markers.
"$CONVERT" -size 203x141 -seed 15 plasma:fractal ppm:- | cjpeg -grayscale -sample 2x2 -quality 85 > gray22.jpg
"$CONVERT" -size 317x229 -seed 16 plasma:fractal ppm:- |
  cjpeg -sample 2x2 -progressive -restart 3 -quality 88 > prog420.jpg
# Smaller than one 4:2:0 MCU.
"$CONVERT" -size 12x12 -seed 17 plasma:fractal -sampling-factor 2x2 -quality 90 tiny420.jpg
# Exif thumbnails: a plain one, and a noisy arithmetic-coded one that grows
# when it is coded again with Huffman tables.
"$CONVERT" -size 157x119 -seed 18 plasma:fractal -sampling-factor 2x2 -quality 80 thumb.jpg
"$CONVERT" -size 160x120 xc:gray50 -seed 19 +noise Random ppm:- |
  cjpeg -sample 2x2 -arithmetic -quality 75 > thumbbig.jpg

# Reference transforms, as jpegtran does them with its edge trimming.
options=("" "-flip horizontal" "-flip vertical" "-transpose" "-transverse"
         "-rotate 90" "-rotate 180" "-rotate 270")
for s in s420 s422 s444 gray gray22 prog420 thumb; do
  for code in 0 1 2 3 4 5 6 7; do
    # shellcheck disable=SC2086
    jpegtran -copy all -trim ${options[$code]} "$s.jpg" > "${s}_$code.jpg"
    djpeg -pnm "${s}_$code.jpg" > "${s}_$code.pnm"
  done
done

# The sources decoded as well (they must not change).
for s in s420 s422 s444 gray gray22 prog420 thumb; do
  djpeg -pnm "$s.jpg" > "$s.pnm"
done

echo "fixtures ready in $out"
