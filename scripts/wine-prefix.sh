#!/usr/bin/env bash
# Creates a Wine prefix once and maps the dialogs' font to WenQuanYi.
set -euo pipefail
prefix="$1"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$prefix/.fonts-replaced" ] && exit 0
mkdir -p "$prefix"
wineboot -i >/dev/null 2>&1
reg="$prefix/fonts.reg"
# regedit wants UTF-16 with a byte-order mark for the Chinese face name.
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"微软雅黑"="WenQuanYi Micro Hei"\r\n' \
  | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
wine regedit /S "$reg"
# Captions Wine draws itself use Tahoma: let it fall back to the same face.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
  /v Tahoma /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null
wineserver -w
touch "$prefix/.fonts-replaced"
