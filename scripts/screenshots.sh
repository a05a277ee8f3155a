#!/usr/bin/env bash
# Takes screenshots of the real windows and dialogs under a virtual X display (Xvfb): the widget tests that
# show them save each as a PNG while they run. Usage: scripts/screenshots.sh [folder] [test filter]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KORVANE_BUILD_DIR:-build}
folder=$(realpath -m "${1:-$build_dir/screenshots}")
filter=${2:-*}
mkdir -p "$folder"
KORVANE_SCREENSHOT_DIR="$folder" QT_QPA_PLATFORM=xcb \
  xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
  "$build_dir/tests/korvane_gui_tests" --gtest_filter="$filter"
echo "Screenshots in $folder:"
ls "$folder"
