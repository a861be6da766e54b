#!/usr/bin/env bash
# Installs what is missing, builds Lumora and starts it under Wine on the
# desktop, browsing the sample folder or the path given. Without a desktop
# (no DISPLAY) it stops, unless LUMORA_HEADLESS=1 asks for an invisible display
# of its own, which is taken down again when the program ends.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
me="tools/start.sh"
if [ "$#" -gt 1 ]; then
  echo "usage: $me [folder or image file]" >&2
  exit 2
fi
target="${1:-$here/samples}"
if [ ! -e "$target" ]; then
  echo "$me: $target: no such folder or file" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ "${LUMORA_HEADLESS:-0}" != 1 ]; then
  echo "$me: no display (DISPLAY is not set): start it from a desktop session, or set LUMORA_HEADLESS=1 to run it on an invisible display" >&2
  exit 1
fi
target=$(readlink -f "$target")
if [ -d "$target" ]; then target="$target/"; fi
if [ -z "${HOME:-}" ]; then HOME=$(getent passwd "$(id -u)" | cut -d: -f6); export HOME; fi
bash "$here/tools/deps.sh"
bash "$here/tools/build.sh"
build="${LUMORA_BUILD:-$here/build}"

# Printing goes through the system's spooler: run as root with no CUPS
# scheduler up, start one and add the PDF printer (pages land in ~/PDF), so
# that the program sees a printer. It must run before Wine starts: Wine reads
# the CUPS queues when its processes start.
lumora_cups_up() {
  [ "$(id -u)" = 0 ] || return 0
  command -v cupsd >/dev/null && command -v lpstat >/dev/null || return 0
  if ! LC_ALL=C lpstat -r 2>/dev/null | grep -q 'is running'; then
    echo "$me: starting the CUPS scheduler" >&2
    setsid /usr/sbin/cupsd -f </dev/null >/dev/null 2>&1 &
    for _ in $(seq 100); do
      LC_ALL=C lpstat -r 2>/dev/null | grep -q 'is running' && break
      sleep 0.1
    done
    if ! LC_ALL=C lpstat -r 2>/dev/null | grep -q 'is running'; then
      echo "$me: warning: the CUPS scheduler did not start: no printer to print to" >&2
      return 0
    fi
  fi
  local ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  if ! lpstat -p PDF >/dev/null 2>&1 && [ -f "$ppd" ]; then
    if lpadmin -p PDF -E -v cups-pdf:/ -P "$ppd" 2>/dev/null; then
      lpadmin -d PDF 2>/dev/null || true
      echo "$me: added the printer \"PDF\" (printed pages go to ~/PDF)" >&2
    else
      echo "$me: warning: the PDF printer could not be added" >&2
    fi
  fi
}
lumora_cups_up
export LUMORA_WINEPREFIX="${LUMORA_WINEPREFIX:-$HOME/.lumora-wine}"
. "$here/tools/wine-env.sh"
winpath="Z:$(printf '%s' "$target" | tr '/' '\\')"
if [ -n "${DISPLAY:-}" ]; then
  lumora_wine_up || exit 1
  wine "$build/bin/Lumora.exe" "$winpath"
  wineserver -w
  exit 0
fi
# Our own display ends with the run, and the program with it. The waits run
# in the background so that a signal reaches the trap at once.
trap lumora_wine_down EXIT
trap 'exit 130' INT TERM
lumora_wine_up || exit 1
echo "$me: running on an invisible display ($DISPLAY); close Lumora or press Ctrl+C to end" >&2
wine "$build/bin/Lumora.exe" "$winpath" &
wait $! || true
wineserver -w &
wait $! || true
