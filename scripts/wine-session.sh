#!/usr/bin/env bash
# A private Xvfb and Wine prefix for the Win32 tests.
#   wine-session.sh start DIR      create the prefix (once) and start Xvfb
#   wine-session.sh run DIR PROG…  run a Wine program in that session
#   wine-session.sh stop DIR       stop the Xvfb and wineserver started here
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cmd="$1"; dir="$(realpath -m "$2")"; shift 2
mkdir -p "$dir"
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

case "$cmd" in
start)
  "$here/wine-prefix.sh" "$WINEPREFIX"
  if [ ! -f "$WINEPREFIX/.unmanaged" ]; then
    # Xvfb has no window manager: managed windows would wait for one at every
    # hide (two seconds per message box).
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
    wineserver -w
    touch "$WINEPREFIX/.unmanaged"
  fi
  rm -f "$dir/display"
  # Xvfb writes the display it took to fd 3; keep our pipes out of it so
  # ctest does not wait for it.
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
  done
  [ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
  echo "display :$(cat "$dir/display")"
  ;;
run)
  [ -s "$dir/display" ] || { echo "no session in $dir" >&2; exit 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$dir/display")"
  exec wine "$@"
  ;;
stop)
  wineserver -k 2>/dev/null || true
  if [ -s "$dir/xvfb.pid" ]; then
    kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
    rm -f "$dir/xvfb.pid" "$dir/display"
  fi
  ;;
*)
  echo "usage: $0 start|run|stop DIR [PROGRAM ARGS...]" >&2; exit 2 ;;
esac
