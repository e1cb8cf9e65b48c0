#!/usr/bin/env bash
# Builds and runs the example consumer (examples/consumer) both ways a game can take the particle
# library: from its sources with add_subdirectory, and from an install (cmake --install of the given
# build tree into a temporary prefix) with find_package(Vyrelight).
# The source route builds in the Debug configuration: it compiles fastest and runs with the library's
# assertions on. It compiles without debug information (-O0 alone: nothing here reads it, and -g
# costs a quarter of the library's compile, which is file by file here). Each step's output goes to
# a log that is shown when the step fails.
#   scripts/check_consumer.sh [build tree]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
jobs="$(nproc 2>/dev/null || echo 2)"
work="$(mktemp -d "${TMPDIR:-/tmp}/vyr_consumer_XXXXXX")"
trap 'rm -rf "$work"' EXIT
step() {
  if ! "$@" >"$work/step.log" 2>&1; then
    echo "consumer: failed: $*"; cat "$work/step.log"
    exit 1
  fi
}

# Ninja when it is installed, as scripts/build.sh.
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

echo "consumer: add_subdirectory(VyrelightLib)"
step cmake -S examples/consumer -B "$work/from_source" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DVYRELIGHT_SOURCE_DIR="$PWD/VyrelightLib"
step cmake --build "$work/from_source" -j "$jobs"
"$work/from_source/consumer"
"$work/from_source/play" "$PWD/editor/samples/Sample Effects"

echo "consumer: cmake --install, then find_package(Vyrelight)"
step cmake --install "$build" --prefix "$work/prefix" --component vyr
step cmake -S examples/consumer -B "$work/from_package" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/prefix"
step cmake --build "$work/from_package" -j "$jobs"
"$work/from_package/consumer"
"$work/from_package/play" "$PWD/editor/samples/Sample Effects"
echo "consumer: both routes built and ran"
