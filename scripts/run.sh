#!/usr/bin/env bash
# Installs what is missing, builds the program (and only the program), and starts Korvane.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run
build_dir=${KORVANE_BUILD_DIR:-build}
# A new build folder is set up without tests and benchmarks, whose packages --run does not install; a folder
# that scripts/test.sh set up keeps its settings. Either way only the program's own targets are built.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_TESTS=OFF \
    -DKORVANE_BUILD_BENCH=OFF
fi
cmake --build "$build_dir" --target korvane --parallel "$(nproc)"
exec "$build_dir/gui/korvane"
