# Sourced by the scripts: a Wine prefix (a private one unless LUMORA_WINEPREFIX
# names one) and, when no display is given or LUMORA_OWN_DISPLAY=1, one Xvfb
# display of our own for the whole run. Call lumora_wine_up (it returns 1 with
# a message when something cannot be set up), then lumora_wine_down.

# Wine's own fonts (Tahoma, and Marlett for the caption buttons' glyphs) are
# found only in the prefix's Fonts folder: copy in what is missing or older,
# so that a prefix made before the fonts were installed gets them too.
lumora_wine_fonts() {
  local src=/usr/share/wine/fonts dst="$WINEPREFIX/drive_c/windows/Fonts"
  if [ ! -f "$src/tahoma.ttf" ] || [ ! -f "$src/marlett.ttf" ]; then
    echo "warning: Wine's fonts are missing ($src; Debian package fonts-wine): texts and caption buttons will look wrong" >&2
    return 0
  fi
  mkdir -p "$dst"
  cp -p -u "$src"/* "$dst"/ || echo "warning: could not copy Wine's fonts into $dst" >&2
}

# Starts Xvfb on a free display that the server picks itself and waits until
# it accepts connections. Sets DISPLAY and LUMORA_XVFB_PID.
lumora_xvfb_up() {
  local out log n="" pid
  out=$(mktemp /tmp/lumora-xvfb.XXXXXX)
  log=$(mktemp /tmp/lumora-xvfb-log.XXXXXX)
  if ! command -v Xvfb >/dev/null; then
    echo "error: Xvfb is not installed (Debian package xvfb)" >&2
    rm -f "$out" "$log"
    return 1
  fi
  # -displayfd: the server writes its display number once it is ready.
  Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp >"$out" 2>"$log" &
  pid=$!
  for _ in $(seq 150); do
    n=$(tr -dc '0-9' <"$out")
    [ -n "$n" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$n" ] || ! kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "error: Xvfb did not start: $(tail -n 1 "$log" 2>/dev/null)" >&2
    rm -f "$out" "$log"
    return 1
  fi
  rm -f "$out" "$log"
  LUMORA_XVFB_PID=$pid
  export DISPLAY=":$n"
}

lumora_wine_up() {
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEARCH=win32
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINEPREFIX="${LUMORA_WINEPREFIX:-$(mktemp -d /tmp/lumora-wine.XXXXXX)}"
  LUMORA_XVFB_PID=""
  if [ -z "${DISPLAY:-}" ] || [ "${LUMORA_OWN_DISPLAY:-0}" = 1 ]; then
    lumora_xvfb_up || return 1
  fi
  # The server stays up for the whole run from the start, so the system
  # processes wineboot starts (services, device drivers) live as long as it
  # does and no later program has to start them again under its own handles.
  wineserver -p >/dev/null 2>&1 </dev/null &
  LUMORA_WINESERVER_STARTED=1
  # wineboot's output goes to a file, not a pipe: the system processes it
  # starts keep its standard handles for as long as they live.
  local bootlog
  bootlog=$(mktemp /tmp/lumora-wineboot.XXXXXX)
  if ! wineboot -i >"$bootlog" 2>&1 </dev/null; then
    echo "error: Wine could not set up its folder $WINEPREFIX: $(tail -n 1 "$bootlog")" >&2
    rm -f "$bootlog"
    return 1
  fi
  rm -f "$bootlog"
  lumora_wine_fonts
  # No window manager runs on our own display: tell a throw-away prefix not to
  # wait for one whenever a window is hidden or destroyed. A kept prefix
  # (LUMORA_WINEPREFIX) is also used on real desktops, where windows must stay
  # managed: take back what earlier versions of these scripts wrote there.
  local key='HKCU\Software\Wine\X11 Driver'
  if [ -n "$LUMORA_XVFB_PID" ] && [ -z "${LUMORA_WINEPREFIX:-}" ]; then
    wine reg add "$key" /v Managed /d N /f >/dev/null 2>&1 || true
  elif [ -n "${LUMORA_WINEPREFIX:-}" ] && grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg delete "$key" /v Managed /f >/dev/null 2>&1 || true
  fi
}

lumora_wine_down() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "${LUMORA_XVFB_PID:-}" ]; then
    kill "$LUMORA_XVFB_PID" 2>/dev/null || true
    wait "$LUMORA_XVFB_PID" 2>/dev/null || true
    LUMORA_XVFB_PID=""
  fi
  if [ -z "${LUMORA_WINEPREFIX:-}" ] && [ -n "${WINEPREFIX:-}" ] && [[ "$WINEPREFIX" == /tmp/lumora-wine.* ]]; then
    rm -rf "$WINEPREFIX"
  fi
}
