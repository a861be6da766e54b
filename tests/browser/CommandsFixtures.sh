#!/usr/bin/env bash
# Reference turns of the sample JPEG for the main window's rotate commands:
# jpegtran's lossless turns (with its edge trimming), decoded to PNM files.
#   CommandsFixtures.sh <samples folder> <output folder>
# Runs natively (not under Wine): the reference tools are Linux programs.
set -euo pipefail
samples="${1:?samples folder}"
out="${2:?output folder}"
for tool in jpegtran djpeg; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"
djpeg -pnm "$samples/scene.jpg" > "$out/scene.pnm"
jpegtran -copy all -trim -rotate 90 "$samples/scene.jpg" > "$out/scene_cw.jpg"
jpegtran -copy all -trim -rotate 270 "$samples/scene.jpg" > "$out/scene_ccw.jpg"
djpeg -pnm "$out/scene_cw.jpg" > "$out/scene_cw.pnm"
djpeg -pnm "$out/scene_ccw.jpg" > "$out/scene_ccw.pnm"
echo "fixtures ready in $out"
