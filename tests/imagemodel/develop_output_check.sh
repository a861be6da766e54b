#!/usr/bin/env bash
# Checks, natively with ImageMagick, the files develop_output_test saved
# under Wine: a K7R picture developed as shot and with exposure +1.0, each
# as JPEG and as 16-bit TIFF. Size, bit depth (real 16-bit samples in the
# TIFF files), ICC profile, Exif data (JPEG) and descriptive tags (TIFF),
# the settings label, and one stop more light on the mid-grey patch.
#   develop_output_check.sh <folder of the saved files>
set -uo pipefail
dir=${1:?folder}
IM=/usr/bin/convert
ID=/usr/bin/identify
cd "$dir" || exit 1
fail=0
pass=0
check() {   # description, then a command whose success is the check
  local what=$1; shift
  if "$@"; then pass=$((pass + 1)); else echo "FAILED: $what"; fail=$((fail + 1)); fi
}
eq() { [ "$1" = "$2" ] || { echo "  got '$1', want '$2'"; return 1; }; }
between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { if (v + 0 >= lo + 0 && v + 0 <= hi + 0) exit 0; print "  " v " not in " lo ".." hi; exit 1 }'; }
value() { tr -d '\r' < expect.txt | sed -n "s/^$1=//p"; }

check "manifest" test -s expect.txt
size=$(value size)
make=$(value make)
model=$(value model)
software=$(value software)
grey=$(value grey)

files="asshot.jpg asshot.tif plus1.jpg plus1.tif"
for f in $files; do
  check "$f exists" test -s "$f"
  check "$f size" eq "$($ID -format '%w %h' "$f" 2>/dev/null)" "$size"
  # The ICC profile comes out whole and names its colour space.
  rm -f check.icc
  check "$f ICC profile" eq "$($IM "$f" icc:check.icc 2>/dev/null && [ "$(stat -c %s check.icc)" -gt 128 ] && echo yes)" "yes"
  check "$f ICC description" eq "$($ID -format '%[icc:description]' "$f" 2>/dev/null)" "sRGB"
done
rm -f check.icc

for f in asshot.jpg plus1.jpg; do
  check "$f depth" eq "$($ID -format '%z' "$f")" "8"
  check "$f Exif Make" eq "$($ID -format '%[EXIF:Make]' "$f")" "$make"
  check "$f Exif Model" eq "$($ID -format '%[EXIF:Model]' "$f")" "$model"
  check "$f Exif Software" eq "$($ID -format '%[EXIF:Software]' "$f")" "$software"
  check "$f Exif PixelXDimension" eq "$($ID -format '%[EXIF:PixelXDimension]' "$f")" "${size% *}"
  check "$f Exif DateTimeOriginal" eq "$($ID -format '%[EXIF:DateTimeOriginal]' "$f")" "2026:01:01 12:00:00"
  check "$f Exif ColorSpace" eq "$($ID -format '%[EXIF:ColorSpace]' "$f")" "1"
done
for f in asshot.tif plus1.tif; do
  check "$f depth" eq "$($ID -format '%z' "$f")" "16"
  # Real 16-bit samples: most are not a byte repeated (v = b x 257).
  share=$($IM "$f" -depth 16 rgb:- | od -An -tu2 -v | awk '{ for (i = 1; i <= NF; i++) { n++; if ($i % 257) m++ } } END { printf "%.3f", m / n }')
  check "$f holds 16-bit samples" between "$share" 0.5 1
  check "$f Make tag" eq "$($ID -format '%[tiff:make]' "$f")" "$make"
  check "$f Model tag" eq "$($ID -format '%[tiff:model]' "$f")" "$model"
  check "$f Software tag" eq "$($ID -format '%[tiff:software]' "$f")" "$software"
done
check "as-shot label" grep -aq "K7R" asshot.jpg
check "custom label" grep -aq "Custom: Plus one" plus1.jpg

# Light on the mid-grey patch, linear: +1.0 exposure is about one stop (x2).
lin() { $IM "$1" -crop "$grey" +repage -colorspace RGB -format '%[fx:mean]' info:; }
for kind in jpg tif; do
  a=$(lin "asshot.$kind")
  b=$(lin "plus1.$kind")
  ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')
  stops=$(awk -v r="$ratio" 'BEGIN { printf "%.2f", log(r) / log(2) }')
  echo "$kind: grey patch $a as shot, $b at +1.0: x$ratio ($stops stops)"
  check "$kind grey patch is mid-grey as shot" between "$a" 0.08 0.3
  check "$kind about one stop brighter" between "$stops" 0.75 1.35
done
# The JPEG and the TIFF of one develop agree.
for name in asshot plus1; do
  d=$(awk -v a="$(lin "$name.jpg")" -v b="$(lin "$name.tif")" 'BEGIN { d = a - b; if (d < 0) d = -d; printf "%.4f", d }')
  check "$name JPEG and TIFF agree" between "$d" 0 0.01
done

echo "$pass checks passed, $fail failed"
[ "$fail" -eq 0 ]
