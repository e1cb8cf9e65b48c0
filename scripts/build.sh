#!/usr/bin/env bash
# Configures and builds one configuration into build/<name>: everything, or only the targets named
# after it (and what they link).
#   scripts/build.sh [release|asan|tsan|fuzz] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"
shift || true
jobs="$(nproc 2>/dev/null || echo 2)"
targets=()
for target in "$@"; do targets+=(--target "$target"); done
case "$config" in
  release) args=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)    args=(-DCMAKE_BUILD_TYPE=Release -DVYR_SANITIZE=ON -DVYR_BENCH=OFF) ;;
  tsan)    args=(-DCMAKE_BUILD_TYPE=Release -DVYR_TSAN=ON -DVYR_BENCH=OFF) ;;
  fuzz)    args=(-DCMAKE_BUILD_TYPE=Release -DVYR_FUZZ=ON -DVYR_BENCH=OFF -DVYR_TESTS=OFF
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
           [ ${#targets[@]} -eq 0 ] && targets=(--target fuzz_all) ;; # the fuzz targets and what they link, not the programs
  *) echo "usage: scripts/build.sh [release|asan|tsan|fuzz] [target...]" >&2; exit 2 ;;
esac
cmake -S . -B "build/$config" "${args[@]}" >/dev/null
cmake --build "build/$config" -j "$jobs" "${targets[@]}"
