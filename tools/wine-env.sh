# Sourced by the scripts: a private Wine prefix and, when no display is given,
# one Xvfb display for the whole run. Call lumora_wine_up, then lumora_wine_down.
lumora_wine_up() {
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEARCH=win32
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINEPREFIX="${LUMORA_WINEPREFIX:-$(mktemp -d /tmp/lumora-wine.XXXXXX)}"
  LUMORA_XVFB_PID=""
  if [ -z "${DISPLAY:-}" ] || [ "${LUMORA_OWN_DISPLAY:-0}" = 1 ]; then
    local n=$(( 90 + RANDOM % 400 ))
    while [ -e "/tmp/.X${n}-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    LUMORA_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi
  wineboot -i >/dev/null 2>&1 || true
  # No window manager runs on our own display: tell Wine not to wait for one
  # whenever a window is hidden or destroyed.
  if [ -n "$LUMORA_XVFB_PID" ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  fi
  wineserver -p >/dev/null 2>&1 &
  LUMORA_WINESERVER_STARTED=1
}

lumora_wine_down() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "${LUMORA_XVFB_PID:-}" ]; then
    kill "$LUMORA_XVFB_PID" 2>/dev/null || true
    wait "$LUMORA_XVFB_PID" 2>/dev/null || true
  fi
  if [ -z "${LUMORA_WINEPREFIX:-}" ] && [ -n "${WINEPREFIX:-}" ] && [[ "$WINEPREFIX" == /tmp/lumora-wine.* ]]; then
    rm -rf "$WINEPREFIX"
  fi
}
