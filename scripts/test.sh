#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
#   scripts/test.sh [release|asan|tsan]   (default release)
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"
bash scripts/setup.sh
bash scripts/build.sh "$config"
jobs="$(nproc 2>/dev/null || echo 2)"
if [ "$config" = "tsan" ]; then
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
fi
labels=()
if [ "$config" = "tsan" ]; then
  # TSan runs the programs that exercise our own threads; the Vulkan driver is not built for it.
  labels=(-LE gpu)
fi
if [ "$config" = "asan" ]; then
  export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan_vulkan_driver.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
fi
# Each CTest entry is one suite of a test program (its cases in one process), and writes its cases'
# results under tests/results/; those of an earlier run are cleared first.
results="build/$config/tests/results"
rm -rf "$results"
# Tests that start worker threads take many cores each; run a few programs at a time.
rc=0
ctest --test-dir "build/$config" --output-on-failure -j "$jobs" "${labels[@]}" || rc=$?
# The cases the suites ran, from their result files.
if [ -d "$results" ]; then
  find "$results" -name '*.xml' -print0 | xargs -0 -r awk '
    /<testsuites / {
      if (match($0, / tests="[0-9]+"/)) cases += substr($0, RSTART + 8, RLENGTH - 9)
      if (match($0, / failures="[0-9]+"/)) bad += substr($0, RSTART + 11, RLENGTH - 12)
      if (match($0, / disabled="[0-9]+"/)) off += substr($0, RSTART + 11, RLENGTH - 12)
    }
    END { printf "test cases: %d run, %d failed\n", cases - off, bad }'
fi
if [ $rc -ne 0 ]; then
  # A suite that crashed or timed out wrote no result file: its cases are missing from the count.
  echo "test suites: CTest reports failed suites (listed above); a suite that stopped early is not in the case count"
  exit $rc
fi
# The release configuration also shows that a game can build on the particle library alone: the
# example consumer from the library's sources and from an install.
if [ "$config" = "release" ]; then
  bash scripts/check_consumer.sh "build/$config"
fi
