#!/usr/bin/env bash
# Source pictures for the print-matching tests, made natively by ImageMagick,
# with raw RGB dumps of what ImageMagick and djpeg decode from them (the
# references the corrected pixels are computed from). The tests write the
# print-matching blocks into copies of these files themselves.
#   make_fixtures.sh <output folder>
set -euo pipefail
out=${1:?output folder}
IM=/usr/bin/convert
export LC_ALL=C
rm -rf "$out"
mkdir -p "$out/work"
cd "$out"

# An odd width, so that bitmap rows carry padding.
$IM -size 37x23 -seed 11 plasma:fractal -depth 8 -alpha off src.png
$IM src.png -strip -alpha off -depth 8 -compress none -type TrueColor plain.tif
$IM plain.tif -depth 8 rgb:tif.rgb
$IM src.png -strip -alpha off -orient bottom-left -depth 8 -compress none -type TrueColor botleft.tif
$IM src.png -strip -quality 100 -sampling-factor 1x1 plain.jpg
djpeg -pnm plain.jpg | tail -c $((37 * 23 * 3)) > jpg.rgb
$IM src.png -strip -colorspace Gray -depth 8 -compress none grey.tif

# Sizes for fitting into 640 x 480.
$IM -size 800x500 -seed 5 plasma:fractal -strip -alpha off -depth 8 -compress none -type TrueColor fit.tif
$IM fit.tif -depth 8 rgb:fit.rgb
$IM -size 3000x2000 gradient:red-blue -strip -quality 85 big.jpg
$IM -size 600x400 gradient:green-white -strip -quality 85 mid.jpg
$IM -size 1x1000 gradient:white-black -strip -depth 8 -compress none -type TrueColor thin.tif
$IM -size 1x2000 gradient: -rotate 90 -strip -depth 8 -compress none -type TrueColor wide.tif
$IM wide.tif -depth 8 rgb:wide.rgb
$IM thin.tif -depth 8 rgb:thin.rgb
ls > manifest.txt
