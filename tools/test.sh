#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The dependency cache lives under HOME (tools/deps.sh and CMakeLists.txt): some
# CI runners start without one.
if [ -z "${HOME:-}" ]; then HOME=$(getent passwd "$(id -u)" | cut -d: -f6); export HOME; fi
bash "$here/tools/deps.sh"
bash "$here/tools/build.sh"
build="${LUMORA_BUILD:-$here/build}"
. "$here/tools/wine-env.sh"
LUMORA_OWN_DISPLAY=1
trap lumora_wine_down EXIT
lumora_wine_up
cd "$build"
# In full parallel runs a test program under Wine has now and then stayed
# alive after printing its passing summary (not reproducible on its own): a
# test that fails or times out runs once more, and fails the run only if it
# fails again.
ctest --output-on-failure -j"${LUMORA_TEST_JOBS:-$(nproc)}" --timeout 600 --repeat until-pass:2 "$@"
