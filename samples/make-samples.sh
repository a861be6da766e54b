#!/usr/bin/env bash
# Regenerates the sample files with k7rwrite from a build folder:
#   bash samples/make-samples.sh [build folder]   (default: build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build="${1:-$here/../build}"
tool="$build/bin/k7rwrite.exe"
[ -f "$tool" ] || { echo "no $tool: build the k7rwrite target first" >&2; exit 1; }
export WINEDEBUG=-all
run() { wine "$tool" "$@" >/dev/null; }
cd "$here"
run --export-scene scene.tif --export-jpeg scene.jpg sunlight.k7r
run --meta example-meta.txt incandescent-portrait.k7r
run --scene 400x300 --set wb=Shade --set bits=14 --set cfa=GBRG --set seed=3 --set mark=1 shade-14bit.k7r
ls -l "$here"
