#!/usr/bin/env bash
# A short run of each fuzz target from its committed seed corpus, as ./test makes it: a few
# seconds each, new inputs kept in a temporary folder, any finding fails the run.
#
#   fuzz/smoke.sh BUILD_DIR [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-8}
work=$(mktemp -d "${TMPDIR:-/tmp}/veloria-fuzz-smoke.XXXXXX")
trap 'rm -rf "$work"' EXIT
for target in settings_reader bridge asset_request fleet_message; do
  mkdir -p "$work/$target"
  read -r -a options < "fuzz/options/$target.txt"
  if ! "$build/fuzz/fuzz_$target" "${options[@]}" -max_total_time="$seconds" \
      -artifact_prefix="$work/" "$work/$target" "fuzz/corpus/$target" > "$work/$target.log" 2>&1; then
    tail -n 40 "$work/$target.log"
    echo "fuzz smoke run: $target failed" >&2
    exit 1
  fi
  echo "$target: $(grep -oE '^#[0-9]+.*cov: [0-9]+ ft: [0-9]+' "$work/$target.log" | tail -1 | \
    sed -E 's/^#([0-9]+).*(cov: [0-9]+ ft: [0-9]+).*/\1 executions, \2/')"
done
