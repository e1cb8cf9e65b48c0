#!/usr/bin/env bash
# A long fuzzing campaign, run by hand outside CI (CI's short run is scripts/fuzz.sh [seconds]):
# builds the libFuzzer targets, runs each for minutes, a few at a time, and keeps what it finds as
# seeds in fuzz/corpus/<name>/ for every later run to replay:
# - each input that crashed, leaked, hung past --timeout seconds or allocated past --malloc-mb, minimised,
#   as found-<kind>-<sha1>; a target that fails is started again for the time it has left, up to
#   three failures;
# - a few inputs (--seeds, default 5) that reach coverage the committed seeds do not, picked greedily
#   by the coverage features each adds (the fuzzer keeps every corpus input the smallest it found for
#   its features, and the pick prefers the smaller of two that add as much).
# The working corpora stay in build/fuzz/long/<name>/, so a later campaign goes on where this one
# stopped. It ends with a report (also in build/fuzz/long/report.txt) and exits 1 when a target failed.
#   scripts/fuzz.sh --long [minutes per target] [--jobs N] [--seeds N] [--timeout S] [--malloc-mb M] [target ...]
# Defaults: 4 minutes, 2 targets at once (the machine is shared), every target (names as in
# fuzz/corpus/, with or without the fuzz_ prefix).
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=4
jobs=2
seeds=5
timeout=30
malloc_mb=1024
wanted=()
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="$2"; shift 2 ;;
    --seeds) seeds="$2"; shift 2 ;;
    --timeout) timeout="$2"; shift 2 ;;
    --malloc-mb) malloc_mb="$2"; shift 2 ;;
    [0-9]*) minutes="$1"; shift ;;
    -*) echo "usage: scripts/fuzz.sh --long [minutes] [--jobs N] [--seeds N] [--timeout S] [--malloc-mb M] [target ...]" >&2; exit 2 ;;
    *) wanted+=("${1#fuzz_}"); shift ;;
  esac
done

bash scripts/build.sh fuzz
out=build/fuzz/long
mkdir -p "$out"

targets=()
for target in build/fuzz/fuzz/fuzz_* build/fuzz/fuzz/vesk/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  if [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qx "${name#fuzz_}"; then continue; fi
  targets+=("$target")
done
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz-long: no such target: ${wanted[*]}" >&2; exit 2; fi

# Picks up to $3 inputs of the working corpus $2 that add coverage to the seeds $1, greedily by the
# features each adds (the smaller first among equals); prints their paths.
pick_seeds() {
  local target="$1" seed_dir="$2" corpus="$3" count="$4" work="$5"
  # A control file left by an earlier pick would make libFuzzer resume that merge: start afresh.
  rm -rf "$work/merge" "$work/merge.control" && mkdir -p "$work/merge"
  [ -d "$seed_dir" ] && cp "$seed_dir"/* "$work/merge/" 2>/dev/null || true
  "$target" -merge=1 -merge_control_file="$work/merge.control" -rss_limit_mb=4096 -timeout="$timeout" \
    "$work/merge" "$corpus" >"$work/merge.log" 2>&1 || return 0
  python3 - "$work/merge.control" "$count" <<'EOF'
import sys
lines = open(sys.argv[1]).read().split("\n")
count = int(sys.argv[2])
files, first = int(lines[0]), int(lines[1])
paths = lines[2:2 + files]
features, sizes = {}, {}
for line in lines[2 + files:]:
    words = line.split()
    if len(words) >= 3 and words[0] == "STARTED":
        sizes[int(words[1])] = int(words[2])
    elif words and words[0] == "FT":
        features[int(words[1])] = set(int(w) for w in words[2:])
known = set()
for i in range(first):
    known |= features.get(i, set())
candidates = [i for i in range(first, files) if i in features]
for _ in range(count):
    best = max(candidates, key=lambda i: (len(features[i] - known), -sizes.get(i, 0)), default=None)
    if best is None or not features[best] - known:
        break
    print(paths[best])
    known |= features[best]
    candidates.remove(best)
EOF
}

# Runs one target for its minutes and keeps its findings; prints its part of the report.
run_long() {
  local target="$1" minutes="$2" seeds="$3" timeout="$4" malloc_mb="$5" out="$6"
  local name short work seed_dir
  name="$(basename "$target")"
  short="${name#fuzz_}"
  work="$out/$short"
  seed_dir="fuzz/corpus/$short"
  mkdir -p "$work/corpus" "$work/artifacts" "$seed_dir"
  rm -f "$work"/artifacts/* "$work"/run-*.log
  local start end runs=0 inputs=0 failures=0 left
  start=$(date +%s)
  end=$((start + minutes * 60))
  while left=$(( end - $(date +%s) )) && [ "$left" -gt 5 ] && [ "$failures" -lt 3 ]; do
    runs=$((runs + 1))
    local log="$work/run-$runs.log" rc=0
    "$target" -max_total_time="$left" -print_final_stats=1 -timeout="$timeout" -malloc_limit_mb="$malloc_mb" \
      -rss_limit_mb=$((malloc_mb * 2)) -artifact_prefix="$work/artifacts/" "$work/corpus" "$seed_dir" >"$log" 2>&1 || rc=$?
    inputs=$((inputs + $(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)))
    [ $rc -eq 0 ] && break
    failures=$((failures + 1))
  done
  local fuzzed=$(( $(date +%s) - start ))
  local found=() artifact kind sha kept why
  for artifact in "$work"/artifacts/*; do
    [ -f "$artifact" ] || continue
    kind="$(basename "$artifact" | cut -d- -f1)"
    case "$kind" in crash|leak|timeout|oom|slow) ;; *) continue ;; esac
    # The smallest input that still fails the same way, within a minute.
    "$target" -minimize_crash=1 -max_total_time=60 -timeout="$timeout" -malloc_limit_mb="$malloc_mb" \
      -exact_artifact_path="$work/minimised" "$artifact" >"$work/minimise.log" 2>&1 || true
    [ -s "$work/minimised" ] || cp "$artifact" "$work/minimised"
    sha="$(sha1sum "$work/minimised" | cut -c1-16)"
    kept="$seed_dir/found-$kind-$sha"
    mv "$work/minimised" "$kept"
    # Inputs that minimise to one file are one finding.
    printf '%s\n' "${found[@]}" | grep -q "^$kept:" && continue
    why="$("$target" -runs=1 -timeout="$timeout" -malloc_limit_mb="$malloc_mb" "$kept" 2>&1 |
      grep -m1 -E 'SUMMARY|ERROR: libFuzzer|fuzz: |runtime error' | cut -c1-160 || true)"
    found+=("$kept: ${why:-passes when replayed alone}")
  done
  local new=0 path
  while IFS= read -r path; do
    [ -n "$path" ] || continue
    cp "$path" "$seed_dir/$(sha1sum "$path" | cut -c1-40)"
    new=$((new + 1))
  done < <(pick_seeds "$target" "$seed_dir" "$work/corpus" "$seeds" "$work")
  {
    echo "fuzz-long: $name ran ${fuzzed}s in $runs run(s), $inputs inputs, corpus $(ls "$work/corpus" | wc -l) inputs, $new new seed(s), ${#found[@]} finding(s)"
    for why in "${found[@]}"; do echo "  found $why"; done
  } | tee "$work/report.txt"
  [ ${#found[@]} -eq 0 ]
}
export -f run_long pick_seeds
export timeout

echo "fuzz-long: ${#targets[@]} targets, ${minutes} min each, $jobs at a time, started $(date '+%F %T'), load: $(uptime | sed 's/.*load/load/')"
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_long "$@"' _ {} "$minutes" "$seeds" "$timeout" "$malloc_mb" "$out" || status=1
{
  echo "fuzz-long: finished $(date '+%F %T'), ${#targets[@]} targets x ${minutes} min"
  for target in "${targets[@]}"; do
    name="$(basename "$target")"
    cat "$out/${name#fuzz_}/report.txt" 2>/dev/null || echo "fuzz-long: $name has no report"
  done
} >"$out/report.txt"
total="$(grep -oE 'run\(s\), [0-9]+ inputs' "$out/report.txt" | awk '{ n += $2 } END { print n + 0 }')"
found="$(grep -c '^  found ' "$out/report.txt" || true)"
echo "fuzz-long: $total inputs in all, $found finding(s)" >>"$out/report.txt"
echo "=== report (build/fuzz/long/report.txt)"
cat "$out/report.txt"
exit $status
