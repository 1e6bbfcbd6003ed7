#!/usr/bin/env bash
# Creates a Wine prefix once and maps the dialogs' font to a face whose
# metrics fit the dialog templates. A prefix made with another mapping is
# mapped again.
set -euo pipefail
prefix="$1"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The templates were laid out for a face whose Latin letters (and so the
# dialog base units) are wide against its CJK glyphs: WenQuanYi's narrow
# Latin makes four CJK glyphs and a colon overflow a 33-unit label.
# Noto Serif CJK SC gives 7 x 16 base units at 8 pt with 11-pixel CJK glyphs,
# which fits every label; a Song face is also what Chinese Windows dialogs
# long used.
face="Noto Serif CJK SC"
file="NotoSerifCJK-Regular.ttc"
mapping="微软雅黑=$face; Tahoma links $file,$face"
mark="$prefix/.fonts-replaced"
[ -f "$mark" ] && [ "$(cat "$mark")" = "$mapping" ] && exit 0
mkdir -p "$prefix"
[ -f "$prefix/system.reg" ] || wineboot -i >/dev/null 2>&1
reg="$prefix/fonts.reg"
# regedit wants UTF-16 with a byte-order mark for the Chinese face name.
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"微软雅黑"="%s"\r\n' "$face" \
  | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
wine regedit /S "$reg"
# Captions Wine draws itself use Tahoma: let it fall back to the same face.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
  /v Tahoma /t REG_MULTI_SZ /d "$file,$face" /f >/dev/null
wineserver -w
printf '%s' "$mapping" >"$mark"
