#!/usr/bin/env bash
# Makes every generated table again into a scratch folder and fails, naming
# the file, when it differs from the committed one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# generator in scripts/ -> the file it writes
GENERATED=(
  "gen_dca_tables.py encoders/dts/DcaDataTables.cpp"
  "gen_dca_auditory_filters.py encoders/dts/DcaAuditoryFilterTable.cpp"
)

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
for entry in "${GENERATED[@]}"; do
  read -r generator file <<<"$entry"
  made="$scratch/$(basename "$file")"
  if ! python3 "$root/scripts/$generator" --out "$made"; then
    echo "$file: scripts/$generator failed" >&2
    status=1
  elif ! diff -u "$root/$file" "$made" >"$scratch/diff"; then
    head -n 40 "$scratch/diff" >&2
    echo "$file: differs from what scripts/$generator makes" >&2
    status=1
  fi
done
exit $status
