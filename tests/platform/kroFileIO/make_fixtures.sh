#!/usr/bin/env bash
# Reference files for the kroFileIO tests, made natively by ImageMagick
# (/usr/bin/convert, /usr/bin/identify): JPEG and TIFF files in several
# layouts, raw pixel dumps of what ImageMagick decodes from them, an Exif
# block and its values as ImageMagick reads them, a multi-segment ICC
# profile, and damaged files.
#   make_fixtures.sh <output folder>
set -euo pipefail
out=${1:?output folder}
IM=/usr/bin/convert
ID=/usr/bin/identify
export LC_ALL=C
rm -rf "$out"
mkdir -p "$out/out"
cd "$out"

be16() { printf "\\x$(printf %02x $(( ($1 >> 8) & 255 )))\\x$(printf %02x $(( $1 & 255 )))"; }
be32() { be16 $(( ($1 >> 16) & 65535 )); be16 $(( $1 & 65535 )); }
# entry TAG TYPE COUNT VALUE-OR-OFFSET (value in the first bytes for SHORT)
entry() { be16 "$1"; be16 "$2"; be32 "$3"; if [ "$2" = 3 ] && [ "$3" = 1 ]; then be16 "$4"; be16 0; else be32 "$4"; fi; }

# ---- source picture (deterministic) ----
$IM -size 97x61 -seed 7 plasma:fractal -depth 8 src.png
$IM src.png -depth 8 rgb:src.rgb

# ---- JPEG ----
$IM src.png -quality 92 -sampling-factor 2x2 rgb.jpg
$IM rgb.jpg -depth 8 rgb:rgb.rgb
$IM src.png -colorspace Gray -quality 92 grey.jpg
$IM grey.jpg -colorspace sRGB -depth 8 rgb:grey.rgb
$IM src.png -colorspace CMYK -quality 95 cmyk.jpg
$IM cmyk.jpg -colorspace sRGB -depth 8 rgb:cmyk.rgb
$IM rgb.jpg -filter box -resize '40x25!' -depth 8 rgb:rgb_40x25.rgb

# An Exif block in big-endian order: IFD0 at 8 (6 entries, data from 86),
# Exif IFD at 134 (9 entries, data from 248).
{
  printf 'MM'; be16 42; be32 8
  be16 6
  entry 271 2 10 86          # Make
  entry 272 2 10 96          # Model
  entry 274 3 1 6            # Orientation
  entry 282 5 1 106          # XResolution
  entry 306 2 20 114         # DateTime
  entry 34665 4 1 134        # Exif IFD
  be32 0
  printf 'TestMaker\0'; printf 'Model X-1\0'; be32 300; be32 1; printf '2023:05:17 14:30:05\0'
  be16 9
  entry 33434 5 1 248        # ExposureTime
  entry 33437 5 1 256        # FNumber
  entry 34855 3 1 400        # ISOSpeedRatings
  be16 36864; be16 7; be32 4; printf '0230'   # ExifVersion
  entry 36867 2 20 264       # DateTimeOriginal
  entry 37380 10 1 284       # ExposureBiasValue
  entry 37386 5 1 292        # FocalLength
  entry 40961 3 1 1          # ColorSpace
  entry 40962 3 1 97         # PixelXDimension (as a short)
  be32 0
  be32 1; be32 250; be32 56; be32 10; printf '2023:05:17 14:30:05\0'
  be32 $(( 0xFFFFFFFF )); be32 3; be32 50; be32 1
} > exif.bin
len=$(( $(stat -c %s exif.bin) + 8 ))
{ head -c 2 rgb.jpg; printf '\xff\xe1'; be16 $len; printf 'Exif\0\0'; cat exif.bin; tail -c +3 rgb.jpg; } > exif.jpg
# What ImageMagick reads from it, one "name=value" a line.
for k in Make Model Orientation XResolution DateTime ExposureTime FNumber PhotographicSensitivity \
         DateTimeOriginal ExposureBiasValue FocalLength ColorSpace PixelXDimension; do
  printf '%s=%s\n' "$k" "$($ID -format "%[EXIF:$k]" exif.jpg)"
done > exif_expected.txt

# An ICC profile larger than one APP2 segment: a valid header, one 'desc'
# tag and a large private tag of patterned bytes.
icc_size=70000
{
  be32 $icc_size; printf 'none'; be32 $(( 0x02100000 )); printf 'mntrRGB XYZ '
  be16 2023; be16 5; be16 17; be16 0; be16 0; be16 0
  printf 'acsp'; printf 'APPL'; be32 0; printf 'none'; be32 0; be32 0; be32 0; be32 0
  be32 0; be32 63190; be32 65536; be32 54061
  printf 'none'; head -c 44 /dev/zero
  be32 2
  printf 'desc'; be32 156; be32 40
  printf 'zzzz'; be32 196; be32 $(( icc_size - 196 ))
  printf 'desc'; be32 0; be32 14; printf 'kroFileIO ICC\0'; head -c 10 /dev/zero
  printf 'zzzz'; be32 0
  head -c $(( icc_size - 204 )) < <(yes 'profile-bytes-0123456789abcdef')
} > big.icc
test "$(stat -c %s big.icc)" = $icc_size
$IM src.png -profile big.icc -quality 92 icc.jpg

# ---- TIFF ----
$IM src.png -depth 8 -compress none rgb8.tif
$IM rgb8.tif -depth 8 rgb:rgb8.rgb
$IM src.png -depth 16 -evaluate multiply 1.0 -compress none rgb16.tif
$IM rgb16.tif -depth 16 -endian LSB rgb:rgb16.rgb
$IM src.png -colorspace Gray -depth 16 -compress none grey16.tif
$IM grey16.tif -colorspace sRGB -depth 16 -endian LSB rgb:grey16.rgb
$IM rgb16.tif -define tiff:tile-geometry=32x32 -compress zip tiled16.tif
$IM rgb8.tif -interlace plane -compress lzw planar8.tif
$IM src.png -depth 8 -compress jpeg -quality 95 jpeg.tif
$IM jpeg.tif -depth 8 rgb:jpeg_tif.rgb
$IM src.png -colorspace Gray -depth 8 -compress none grey8.tif
$IM grey8.tif -colorspace sRGB -depth 8 rgb:grey8.rgb
$IM src.png -depth 8 -profile big.icc -compress none meta.tif
tiffset -s 271 TiffMaker meta.tif
tiffset -s 272 'TM-2' meta.tif
tiffset -s 274 8 meta.tif

# A TIFF whose directory comes before the pixels (ImageMagick writes it
# after them), whole and with its pixel data cut.
le16() { printf "\\x$(printf %02x $(( $1 & 255 )))\\x$(printf %02x $(( ($1 >> 8) & 255 )))"; }
le32() { le16 $(( $1 & 65535 )); le16 $(( ($1 >> 16) & 65535 )); }
lentry() { le16 "$1"; le16 "$2"; le32 "$3"; if [ "$2" = 3 ] && [ "$3" = 1 ]; then le16 "$4"; le16 0; else le32 "$4"; fi; }
{
  printf 'II'; le16 42; le32 8
  le16 10
  lentry 256 3 1 97; lentry 257 3 1 61; lentry 258 3 3 134; lentry 259 3 1 1; lentry 262 3 1 2
  lentry 273 4 1 140; lentry 277 3 1 3; lentry 278 3 1 61; lentry 279 4 1 17751; lentry 284 3 1 1
  le32 0
  le16 8; le16 8; le16 8
} > tiffhead.bin
cat tiffhead.bin src.rgb > headerfirst.tif
test "$($IM headerfirst.tif -depth 8 rgb:- | cmp - src.rgb && echo same)" = same
{ cat tiffhead.bin; head -c 9000 src.rgb; } > cut_data.tif

# ---- damaged files ----
: > zero.jpg
: > zero.tif
head -c $(( $(stat -c %s rgb.jpg) / 2 )) rgb.jpg > truncated.jpg
head -c $(( $(stat -c %s rgb16.tif) / 2 )) rgb16.tif > truncated.tif
# a marker in the middle of the entropy-coded data
cp rgb.jpg corrupt_scan.jpg
printf '\xff\xd9\xff\xd9' | dd of=corrupt_scan.jpg bs=1 seek=$(( $(stat -c %s rgb.jpg) * 2 / 3 )) conv=notrunc status=none
# a frame header with zero height
cp rgb.jpg corrupt_sof.jpg
sof=$(grep -obUaP '\xff\xc0' rgb.jpg | head -1 | cut -d: -f1)
printf '\x00\x00' | dd of=corrupt_sof.jpg bs=1 seek=$(( sof + 5 )) conv=notrunc status=none
# a first IFD outside the file
cp rgb8.tif corrupt_ifd.tif
printf '\xf0\xff\xff\x7f' | dd of=corrupt_ifd.tif bs=1 seek=4 conv=notrunc status=none

# The files must be what the tests take them for.
test "$($ID -format '%w %h' rgb.jpg)" = "97 61"
test "$($ID -format '%[colorspace]' cmyk.jpg)" = "CMYK"
test "$($ID -format '%[EXIF:Make]' exif.jpg)" = "TestMaker"
$IM icc.jpg icc_back.icc && cmp -s icc_back.icc big.icc
test "$($ID -format '%[tiff:make]|%[tiff:model]' meta.tif)" = "TiffMaker|TM-2"
$IM meta.tif meta_back.icc && cmp -s meta_back.icc big.icc
echo "kroFileIO fixtures ready in $out"
