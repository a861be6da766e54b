#!/usr/bin/env bash
# Checks, with ImageMagick, the files the kroFileIO tests saved under Wine:
# their pixels (JPEG within the quality's error, TIFF exact), depth, Exif
# data, Exif thumbnail and ICC profile.
#   check_saved.sh <fixture folder>
set -uo pipefail
dir=${1:?fixture folder}
IM=/usr/bin/convert
ID=/usr/bin/identify
CMP=/usr/bin/compare
cd "$dir" || exit 1
fail=0
pass=0
check() {   # description, then a command whose success is the check
  local what=$1; shift
  if "$@"; then pass=$((pass + 1)); else echo "FAILED: $what"; fail=$((fail + 1)); fi
}
metric() { $CMP -metric "$1" "$2" "$3" null: 2>&1 | awk '{print $1}'; }
ge() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 >= b + 0) }'; }
eq() { [ "$1" = "$2" ] || { echo "  got '$1', want '$2'"; return 1; }; }

for f in out/saved_q95.jpg out/saved24.tif out/saved48.tif out/saved24as48.tif out/saved48as24.tif \
         out/saved48.jpg out/object.jpg out/object24.tif out/object48.tif out/thumb48x30.jpg; do
  check "$f exists" test -s "$f"
done

# JPEG: pixels within the error of quality 95, the higher quality closer.
check "q95 PSNR" ge "$(metric PSNR src.png out/saved_q95.jpg)" 32
check "q20 below q95" ge "$(metric PSNR src.png out/saved_q95.jpg)" "$(metric PSNR src.png out/quality_q20.jpg)"
check "q95 size" eq "$($ID -format '%w %h' out/saved_q95.jpg)" "97 61"
check "48-bit source as JPEG" ge "$(metric PSNR rgb16.tif out/saved48.jpg)" 32
# Exif as ImageMagick reads it
check "Exif Make" eq "$($ID -format '%[EXIF:Make]' out/saved_q95.jpg)" "SaveMaker"
check "Exif Model" eq "$($ID -format '%[EXIF:Model]' out/saved_q95.jpg)" "Saver 9"
check "Exif DateTime" eq "$($ID -format '%[EXIF:DateTime]' out/saved_q95.jpg)" "2024:02:29 23:59:58"
check "Exif ExposureTime" eq "$($ID -format '%[EXIF:ExposureTime]' out/saved_q95.jpg)" "1/125"
check "Exif FNumber" eq "$($ID -format '%[EXIF:FNumber]' out/saved_q95.jpg)" "80/10"
check "Exif bias" eq "$($ID -format '%[EXIF:ExposureBiasValue]' out/saved_q95.jpg)" "-7/10"
check "Exif ISO" eq "$($ID -format '%[EXIF:PhotographicSensitivity]' out/saved_q95.jpg)" "200"
check "Exif PixelXDimension" eq "$($ID -format '%[EXIF:PixelXDimension]' out/saved_q95.jpg)" "97"
check "Exif white point" eq "$($ID -format '%[EXIF:WhitePoint]' out/saved_q95.jpg)" "313/1000, 329/1000"
check "object Exif kept" eq "$($ID -format '%[EXIF:Make]|%[EXIF:Software]' out/object.jpg)" "TestMaker|object save"
# Exif thumbnails, cut out where ImageMagick's reading of the Exif data
# says they are (the Exif data starts 12 bytes into our files: SOI, APP1
# marker and length, "Exif\0\0"): made from the pixels, and the caller's own.
thumb() {   # file, output
  local off len
  off=$($ID -format '%[EXIF:thumbnail:JPEGInterchangeFormat]' "$1")
  len=$($ID -format '%[EXIF:thumbnail:JPEGInterchangeFormatLength]' "$1")
  [ -n "$off" ] && [ -n "$len" ] && dd if="$1" of="$2" bs=1 skip=$(( off + 12 )) count="$len" status=none
}
rm -f thumb_a.jpg thumb_b.jpg
check "thumbnail extracted" thumb out/saved_q95.jpg thumb_a.jpg
check "thumbnail size" eq "$($ID -format '%w %h' thumb_a.jpg 2>/dev/null)" "97 61"
check "thumbnail pixels" ge "$(metric PSNR src.png thumb_a.jpg)" 25
check "caller thumbnail extracted" thumb out/thumb48x30.jpg thumb_b.jpg
check "caller thumbnail size" eq "$($ID -format '%w %h' thumb_b.jpg 2>/dev/null)" "48 30"
check "caller thumbnail is red" eq "$($IM thumb_b.jpg -resize '1x1!' -depth 8 -format '%[fx:r>0.8&&g<0.2&&b<0.2]' info:)" "1"
# ICC profiles come back whole
for f in out/saved_q95.jpg out/saved24.tif out/saved48.tif; do
  rm -f back.icc
  check "$f ICC" bash -c "$IM '$f' back.icc && cmp -s back.icc big.icc"
done

# TIFF: exact pixels and the asked depth
check "24-bit TIFF pixels" eq "$(metric AE src.png out/saved24.tif)" "0"
check "48-bit TIFF pixels" eq "$(metric AE rgb16.tif out/saved48.tif)" "0"
check "48-bit TIFF depth" eq "$($ID -format '%z' out/saved48.tif)" "16"
check "24-bit TIFF depth" eq "$($ID -format '%z' out/saved24.tif)" "8"
check "24 as 48 depth" eq "$($ID -format '%z' out/saved24as48.tif)" "16"
check "24 as 48 pixels" eq "$(metric AE src.png out/saved24as48.tif)" "0"
check "TIFF Make" eq "$($ID -format '%[tiff:make]' out/saved24.tif)" "SaveMaker"
check "object 48-bit TIFF" eq "$($ID -format '%z' out/object48.tif)|$(metric AE rgb16.tif out/object48.tif)" "16|0"
check "object 24-bit TIFF" ge "$(metric PSNR rgb.jpg out/object24.tif)" 45

echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
