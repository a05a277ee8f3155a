#!/usr/bin/env bash
# Takes screenshots of the real windows and dialogs under a virtual X display (Xvfb): the widget tests that
# show them save each as a PNG while they run. The main window's tests run a real upload against the
# loopback test servers, which this script starts and stops; the picture of the main window during that run
# is copied to docs/main-window.png. Usage: scripts/screenshots.sh [folder] [test filter]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KORVANE_BUILD_DIR:-build}
folder=$(realpath -m "${1:-$build_dir/screenshots}")
filter=${2:-*}
mkdir -p "$folder"
servers=$(mktemp -d)
trap 'scripts/test-servers.sh stop "$servers" >/dev/null 2>&1 || true; rm -rf "$servers"' EXIT
scripts/test-servers.sh start "$servers" >/dev/null

run_under_xvfb() {
  KORVANE_SCREENSHOT_DIR="$folder" KORVANE_TEST_SERVERS="$servers/servers.env" QT_QPA_PLATFORM=xcb \
    xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "$@"
}
run_under_xvfb "$build_dir/tests/korvane_gui_tests" --gtest_filter="$filter"
# Of the main window's tests only those of the window itself show it.
window_filter=$filter
[ "$window_filter" = "*" ] && window_filter="*MainForm*"
run_under_xvfb "$build_dir/tests/korvane_mainwindow_tests" --gtest_filter="$window_filter"
if [ -f "$folder/main-window-run-FTP.png" ]; then
  mkdir -p docs
  cp "$folder/main-window-run-FTP.png" docs/main-window.png
fi
echo "Screenshots in $folder:"
ls "$folder"
