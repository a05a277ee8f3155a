#!/usr/bin/env bash
# Configures and builds Korvane into build/ (or $KORVANE_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KORVANE_BUILD_DIR:-build}
# Tests and benchmarks are switched on here, also in a folder that scripts/run.sh set up without them.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_TESTS=ON \
  -DKORVANE_BUILD_BENCH=ON "$@"
cmake --build "$build_dir" --parallel "$(nproc)"
