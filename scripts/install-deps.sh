#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: does nothing when all are present.
set -euo pipefail

PKGS=(
  wine wine64 wine64-tools libwine-dev
  libavformat-dev libavcodec-dev libavfilter-dev libswresample-dev libavutil-dev
  libsoundtouch-dev
  cmake g++ make pkg-config libgtest-dev xvfb xauth ffmpeg sox flac python3
  fonts-noto-cjk fonts-wine
  clang-14 libclang-rt-14-dev
  strace
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
