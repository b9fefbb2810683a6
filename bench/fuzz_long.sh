#!/usr/bin/env bash
# Runs each fuzz target long: until it has made RUNS executions or run SECONDS, whichever comes
# first (default 10 million or one hour), one target after another. Starts from the committed
# seed corpus (copied, so the repository is not touched) and prints, per target, the executions,
# the coverage reached (libFuzzer's cov: and ft:) and the findings written.
#
#   bench/fuzz_long.sh [--build DIR] [--runs N] [--seconds S] [--out DIR] [TARGET...]
#
# TARGET is settings_reader, bridge or asset_request (default: all three). DIR is a build
# configured with -DVELORIA_FUZZ=ON and clang (default build-fuzz/, see README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
runs=10000000
seconds=3600
out=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(settings_reader bridge asset_request)
[ -n "$out" ] || out=$(mktemp -d "${TMPDIR:-/tmp}/veloria-fuzz.XXXXXX")
mkdir -p "$out"

for target in "${targets[@]}"; do
  binary="$build/fuzz/fuzz_$target"
  [ -x "$binary" ] || { echo "fuzz_long: no $binary; build it first" >&2; exit 1; }
  corpus="$out/$target/corpus"
  findings="$out/$target/findings"
  log="$out/$target/log.txt"
  mkdir -p "$corpus" "$findings"
  cp -n fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  read -r -a options < "fuzz/options/$target.txt"
  set +e
  "$binary" "${options[@]}" -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" > "$log" 2>&1
  status=$?
  set -e
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  found=$(find "$findings" -type f | wc -l)
  echo "$target: exit $status, ${executions:-?} executions (${speed:-?}/s), ${coverage:-no coverage line}, $found findings, corpus $(ls "$corpus" | wc -l) files; log $log"
  [ "$found" -eq 0 ] || find "$findings" -type f | sed 's/^/  /'
done
