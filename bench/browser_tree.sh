#!/usr/bin/env bash
# The folder tree's watch on a large, busy folder: a parent folder of 20,000
# files made here, the main window opened on a folder inside it under Wine
# while another thread keeps changing the parent; prints how long the main
# window took at most to answer a message sent every 20 ms.
#   bench/browser_tree.sh [build folder]    (default: $LUMORA_BUILD or build/)
# BROWSER_TREE_FILES changes the number of files, BROWSER_TREE_SECONDS the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${LUMORA_BUILD:-$here/build}}"
exe="$build/bin/browser_tree.exe"
files="${BROWSER_TREE_FILES:-20000}"
seconds="${BROWSER_TREE_SECONDS:-10}"
[ -f "$exe" ] || { echo "missing $exe: build the browser_tree target first" >&2; exit 1; }

# shellcheck source=SCRIPTDIR/common.sh
. "$here/bench/common.sh"
bench_work browser_tree
mkdir -p "$work/busy/shown"
echo "making $files files in the parent folder ..."
(cd "$work/busy" && seq -f "file_%05g.dat" 0 $((files - 1)) | xargs touch)

bench_wine_up
wine "$exe" "Z:$work/busy/shown" "$seconds" | tr -d '\r'
