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
# Tests that start worker threads take many cores each; run a few programs at a time.
ctest --test-dir "build/$config" --output-on-failure -j "$jobs" "${labels[@]}"
# The release configuration also shows that a game can build on the particle library alone: the
# example consumer from the library's sources and from an install.
if [ "$config" = "release" ]; then
  bash scripts/check_consumer.sh "build/$config"
fi
