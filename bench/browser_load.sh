#!/usr/bin/env bash
# Folder load of the thumbnail browser: 500 JPEGs of 6000 x 4000 (quality 92)
# and 100 K7R files of 6000 x 4000, made here into a temporary folder. Times
# Lumora's loader (under Wine) from the folder change to the last thumbnail,
# and native `djpeg -scale 1/8` over the same JPEGs in the same run; while the
# folder loads, a second thread sends a message to the receiving window every
# 20 ms and the largest round trip is printed.
#   bench/browser_load.sh [build folder]    (default: $LUMORA_BUILD or build/)
# BROWSER_LOAD_JPEGS and BROWSER_LOAD_RAWS change the numbers of files;
# BROWSER_LOAD_SAMPLE_MS=n samples the window's and the pinging thread's stacks
# whenever a ping has waited n ms (module+offset, for addr2line).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${LUMORA_BUILD:-$here/build}}"
exe="$build/bin/browser_load.exe"
k7rwrite="$build/bin/k7rwrite.exe"
jpegs="${BROWSER_LOAD_JPEGS:-500}"
raws="${BROWSER_LOAD_RAWS:-100}"
for f in "$exe" "$k7rwrite"; do
  [ -f "$f" ] || { echo "missing $f: build the browser_load and k7rwrite targets first" >&2; exit 1; }
done
CONVERT=/usr/bin/convert
for tool in "$CONVERT" djpeg; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

# shellcheck source=SCRIPTDIR/common.sh
. "$here/bench/common.sh"
bench_work browser_load
mkdir -p "$work/jpeg" "$work/raw"

# Camera-sized pictures with texture, each its own: a plasma seeded per file,
# enlarged, with some noise, 4:2:0 at quality 92. Made in parallel.
echo "making $jpegs JPEGs of 6000 x 4000 ..."
seq 1 "$jpegs" | xargs -P "$(nproc)" -I{} "$CONVERT" -size 750x500 -seed {} plasma:fractal \
  -resize '6000x4000!' -attenuate 0.4 +noise Gaussian -sampling-factor 2x2 -quality 92 "$work/jpeg/IMG_{}.jpg"
echo "  $(du -sm "$work/jpeg" | cut -f1) MB"

bench_wine_up

# One raw file from the writer's synthetic scene, copied: the loader reads
# each copy on its own.
echo "making $raws K7R files of 6000 x 4000 ..."
wine "$k7rwrite" --scene 6000x4000 "Z:$work/raw/base.k7r" >/dev/null
for i in $(seq 1 "$raws"); do cp "$work/raw/base.k7r" "$work/raw/RAW_$i.K7R"; done
rm "$work/raw/base.k7r"

# Everything read once, so that both sides read from memory.
cat "$work"/jpeg/*.jpg "$work"/raw/*.K7R >/dev/null

t0=$(date +%s%N)
for f in "$work"/jpeg/*.jpg; do djpeg -scale 1/8 -outfile /dev/null "$f"; done
t1=$(date +%s%N)
djpeg_ms=$(awk -v n="$((t1 - t0))" 'BEGIN { printf "%.1f", n / 1e6 }')

run() {  # folder label
  local out
  out=$(wine "$exe" "Z:$1" | tr -d '\r')
  echo "$out" | sed "s/^/  $2 /" >&2
  echo "$out"
}
echo "loading the JPEG folder ..."
jpeg_out=$(run "$work/jpeg" jpeg)
echo "loading the K7R folder ..."
raw_out=$(run "$work/raw" k7r)
echo "loading both together ..."
mkdir -p "$work/both"
ln "$work"/jpeg/*.jpg "$work"/raw/*.K7R "$work/both/"
both_out=$(run "$work/both" both)

val() { echo "$1" | awk -v k="$2" '$1 == k { print $2 }'; }
jpeg_ms=$(val "$jpeg_out" last_thumbnail_ms)
echo
echo "djpeg -scale 1/8 (native), $jpegs JPEGs:   ${djpeg_ms} ms"
echo "lumora (wine), $jpegs JPEGs to the last thumbnail: ${jpeg_ms} ms (listing $(val "$jpeg_out" listed_ms) ms)"
awk -v a="$jpeg_ms" -v b="$djpeg_ms" 'BEGIN { printf "ratio lumora/djpeg: %.2f (goal: under 1.50)\n", a / b }'
echo "lumora (wine), $raws K7R files to the last thumbnail: $(val "$raw_out" last_thumbnail_ms) ms"
echo "lumora (wine), all $((jpegs + raws)) files to the last thumbnail: $(val "$both_out" last_thumbnail_ms) ms"
for o in jpeg raw both; do
  eval "v=\$${o}_out"
  echo "largest round trip while loading ($o): $(val "$v" max_roundtrip_ms) ms" \
       "(listing $(val "$v" max_roundtrip_listing_ms), decoding $(val "$v" max_roundtrip_decoding_ms); goal: under 50)"
  # Where a long round trip comes from: the window's own work, or the machine.
  echo "  longest wait for the window's thread: $(echo "$v" | awk '$1 == "longest_wait_for_window_ms" { print $2 " ms at " $4 " ms" }')," \
       "slowest message $(echo "$v" | awk '$1 == "slowest_posted_message" { print $2 " " $3 " ms" }')," \
       "an idle thread's worst oversleep $(val "$v" largest_idle_thread_delay_ms) ms," \
       "a wait through Wine's server $(echo "$v" | awk '$1 == "largest_server_wait_delay_ms" { print $2 " ms at " $4 " ms" }') late"
  # With BROWSER_LOAD_SAMPLE_MS set: where both threads were during a long wait.
  echo "$v" | grep '^stall_sample' | head -n 8 | sed 's/^/  /' || true
done
echo "window's cost per thumbnail: K7R $(echo "$raw_out" | awk '$1 == "thumbnail_message_k7r_ms" { print "max " $3 " mean " $5 }') ms," \
     "JPEG $(echo "$jpeg_out" | awk '$1 == "thumbnail_message_other_ms" { print "max " $3 " mean " $5 }') ms"
