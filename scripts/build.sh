#!/usr/bin/env bash
# Configures and builds one configuration into build/<name>: everything, or only the targets named
# after it (and what they link).
#   scripts/build.sh [release|asan|tsan|fuzz] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"
shift || true
jobs="${VYR_JOBS:-$(nproc 2>/dev/null || echo 2)}"
targets=()
for target in "$@"; do targets+=(--target "$target"); done
# Without named targets, release builds everything (the editor, the tools, the benchmarks, the
# tests); the sanitizer configurations build their test programs and what those run; fuzz its targets.
case "$config" in
  release) args=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)    args=(-DCMAKE_BUILD_TYPE=Release -DVYR_SANITIZE=ON -DVYR_BENCH=OFF)
           [ ${#targets[@]} -eq 0 ] && targets=(--target vyr_tests) ;;
  tsan)    args=(-DCMAKE_BUILD_TYPE=Release -DVYR_TSAN=ON -DVYR_BENCH=OFF)
           [ ${#targets[@]} -eq 0 ] && targets=(--target vyr_tests) ;;
  fuzz)    args=(-DCMAKE_BUILD_TYPE=Release -DVYR_FUZZ=ON -DVYR_BENCH=OFF -DVYR_TESTS=OFF
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
           [ ${#targets[@]} -eq 0 ] && targets=(--target fuzz_all) ;; # the fuzz targets and what they link, not the programs
  *) echo "usage: scripts/build.sh [release|asan|tsan|fuzz] [target...]" >&2; exit 2 ;;
esac
# Ninja when it is installed (a build folder keeps the generator it was first made with).
if [ ! -f "build/$config/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  args+=(-G Ninja)
fi
# The compiler cache (ccache, in the user's cache folder): a build of sources it has seen, in this
# folder or in another clone, mostly links. Paths under the checkout are hashed relative to it.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  # Precompiled headers (the ASan+UBSan and fuzz configurations) are cached only with these.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
  args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  args+=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
fi
cmake -S . -B "build/$config" "${args[@]}" >/dev/null
cmake --build "build/$config" -j "$jobs" "${targets[@]}"
