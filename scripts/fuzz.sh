#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time, as many at once as
# there are cores.
#   scripts/fuzz.sh [seconds per target]   (default 30)
#   scripts/fuzz.sh --long [minutes] ...     a long campaign that keeps its findings (scripts/fuzz_long.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--long" ]; then shift; exec bash scripts/fuzz_long.sh "$@"; fi
seconds="${1:-30}"
bash scripts/build.sh fuzz
jobs="$(nproc 2>/dev/null || echo 2)"
run_one() {
  local target="$1" seconds="$2"
  local name corpus
  name="$(basename "$target")"
  corpus="build/fuzz/corpus/${name#fuzz_}"
  mkdir -p "$corpus"
  local seeds=()
  [ -d "fuzz/corpus/${name#fuzz_}" ] && seeds=("fuzz/corpus/${name#fuzz_}")
  # Crashes, leaks and slow inputs are written under build/fuzz/artifacts/, never into the checkout.
  mkdir -p build/fuzz/artifacts
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$name-" \
       "$corpus" "${seeds[@]}" >"build/fuzz/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -n 60 "build/fuzz/$name.log"
    return 1
  fi
  echo "fuzz: $name ran ${seconds}s, $(grep -oE 'stat::number_of_executed_units: *[0-9]+' "build/fuzz/$name.log" | grep -oE '[0-9]+$' || echo '?') inputs"
}
export -f run_one
targets=()
# The particle library's targets and the renderer's (fuzz/vesk/ builds into its own folder).
for target in build/fuzz/fuzz/fuzz_* build/fuzz/fuzz/vesk/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
done
# xargs exits non-zero when any target failed.
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"
