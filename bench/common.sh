# shellcheck shell=bash
# Sourced by the benchmark scripts (after `set -euo pipefail`, with $here the
# source tree): a temporary work folder that goes away on exit, and Wine
# started for the run (and stopped on exit) unless a prefix is already set.

# bench_work NAME: makes $work (/tmp/NAME.XXXXXX) and the clean-up on exit.
bench_work() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  started_wine=0
  trap bench_cleanup EXIT
}

bench_cleanup() {
  if [ "$started_wine" = 1 ]; then lumora_wine_down; fi
  rm -rf "$work"
}

# bench_wine_up: a Wine of our own unless the caller's WINEPREFIX is to be used.
bench_wine_up() {
  if [ -z "${WINEPREFIX:-}" ]; then
    # shellcheck source=SCRIPTDIR/../tools/wine-env.sh disable=SC2154  # $here is the caller's
    . "$here/tools/wine-env.sh"
    lumora_wine_up
    started_wine=1
  fi
}
