#!/usr/bin/env bash
# Configures and builds the suite. Usage: scripts/build.sh [release|asan] (default release).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-release}"
jobs="$(nproc)"
case "$kind" in
  release)
    cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release ;;
  asan)
    cmake -S "$here" -B "$here/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DRERI_SANITIZE=ON -DRERI_BENCHMARKS=OFF ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake --build "$here/build/$kind" -j "$jobs"
