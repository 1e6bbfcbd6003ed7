#!/usr/bin/env bash
# Builds everything and runs every test (native under sanitizers, Win32 under Wine).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)" "$@"
