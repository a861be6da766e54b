#!/usr/bin/env bash
# Checks natively with ImageMagick the files preview_save_test saved under
# Wine into <testdata>/out: format, size and depth of each, the adjusted
# overwrite one stop brighter on mid-grey than the original (ImageMagick's
# own doubling of the linear light), and the unadjusted save equal to the
# JPEG's decoded pixels.
#   PreviewSaveCheck.sh <testdata folder>
set -uo pipefail
data=${1:?folder}
out=$data/out
ID=/usr/bin/identify
IM=/usr/bin/convert
CMP=/usr/bin/compare
fail=0
pass=0
check() {   # description, then a command whose success is the check
  local what=$1; shift
  if "$@"; then pass=$((pass + 1)); else echo "FAILED: $what"; fail=$((fail + 1)); fi
}
eq() { [ "$1" = "$2" ] || { echo "  got '$1', want '$2'"; return 1; }; }
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; if (d <= t) exit 0; print "  " a " vs " b; exit 1 }'; }

# file format width height depth
while read -r f format size depth; do
  check "$f exists" test -s "$out/$f"
  check "$f format" eq "$($ID -format '%m' "$out/$f" 2>/dev/null)" "$format"
  check "$f size" eq "$($ID -format '%w %h' "$out/$f" 2>/dev/null)" "${size/x/ }"
  check "$f depth" eq "$($ID -format '%z' "$out/$f" 2>/dev/null)" "$depth"
done <<'LIST'
overwrite_plus1.jpg JPEG 240x160 8
asshot.jpg JPEG 300x200 8
asshot_copy.tif TIFF 300x200 8
asshot16.tif TIFF 300x200 16
asshot8.tif TIFF 400x600 8
turned_half.jpg JPEG 100x150 8
button_pattern16.tif TIFF 300x200 16
button_pattern8.tif TIFF 300x200 8
LIST

# The colour space chosen for a save is the file's profile.
check "adobe.jpg ICC profile" eq "$($ID -format '%[icc:description]' "$out/adobe.jpg" 2>/dev/null | grep -ci adobe)" "1"

# One stop: the original's linear light doubled.
want=$($IM "$data/grey.jpg" -colorspace RGB -evaluate multiply 2 -colorspace sRGB -format '%[fx:mean*255]' info:)
got=$($IM "$out/overwrite_plus1.jpg" -format '%[fx:mean*255]' info:)
echo "mid-grey +1 stop: saved $got, ImageMagick $want"
check "one stop brighter on mid-grey" near "$got" "$want" 6
# The unadjusted save holds the JPEG's decoded pixels (no processing).
diff=$($CMP -metric AE "$out/asshot_copy.tif" "$data/pattern.jpg" null: 2>&1)
check "unadjusted save equals the decoded JPEG" eq "$diff" "0"

echo "$pass checks passed, $fail failed"
[ "$fail" -eq 0 ]
