#!/usr/bin/env bash
# Installs what is missing, builds Lumora and starts it under Wine, browsing the
# sample folder or the path given.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${HOME:-}" ]; then HOME=$(getent passwd "$(id -u)" | cut -d: -f6); export HOME; fi
bash "$here/tools/deps.sh"
bash "$here/tools/build.sh"
build="${LUMORA_BUILD:-$here/build}"
target="${1:-$here/samples}"
target=$(readlink -f "$target")
if [ -d "$target" ]; then target="$target/"; fi
export LUMORA_WINEPREFIX="${LUMORA_WINEPREFIX:-$HOME/.lumora-wine}"
. "$here/tools/wine-env.sh"
lumora_wine_up
winpath="Z:$(printf '%s' "$target" | tr '/' '\\')"
wine "$build/bin/Lumora.exe" "$winpath"
wineserver -w
