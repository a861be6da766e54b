#!/usr/bin/env bash
# Configures and builds Lumora for 32-bit Windows into build/ (or $LUMORA_BUILD).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${LUMORA_BUILD:-$here/build}"
deps="${LUMORA_CACHE:-${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.cache/lumora-deps}"
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw32.cmake" -DLUMORA_DEPS="$deps" \
      -DCMAKE_BUILD_TYPE="${LUMORA_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" -j"$(nproc)" "$@"
