#!/usr/bin/env bash
# Builds the program and starts it under Wine on the current display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: this is a desktop program and needs an X display (set DISPLAY, or start it under xvfb-run)." >&2
  exit 1
fi
"$root/scripts/build.sh"
prefix="${WINEPREFIX:-$root/build/wineprefix}"
"$root/scripts/wine-prefix.sh" "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$root/build/win32/AudioTrackConverter.exe.so" "$@"
