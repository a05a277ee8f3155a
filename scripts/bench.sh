#!/usr/bin/env bash
# Installs what is missing, builds, and runs every benchmark under bench/.
# The SFTP server and the emulated satellite link of bench_EngineBench (a network namespace with tun devices)
# need root; without it those runs are skipped with the reason. KORVANE_LINK_FILES and KORVANE_LINK_ROUNDS
# set the files and rounds of the link benchmark (10 and 3).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
KORVANE_BUILD_DIR=${KORVANE_BUILD_DIR:-build-bench} scripts/build.sh -DCMAKE_BUILD_TYPE=Release
build_dir=${KORVANE_BUILD_DIR:-build-bench}
for bench in "$build_dir"/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench"
done
