#!/usr/bin/env bash
# Takes screenshots of the real windows and dialogs under a virtual X display (Xvfb) with a window manager
# (openbox), so that they have the frames and placement an operator's desktop gives them: the widget tests that
# show them save each as a PNG while they run, and the program's own windows on an 800x600 desktop are saved
# by the desktop tests. The main window's tests run a real upload against the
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
    xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24 -nolisten tcp" \
    bash -c 'openbox & manager=$!; sleep 1; "$@"; status=$?; kill $manager; exit $status' with-openbox "$@"
}
run_under_xvfb "$build_dir/tests/korvane_gui_tests" --gtest_filter="$filter"
# Of the main window's tests only those of the window itself show it.
window_filter=$filter
[ "$window_filter" = "*" ] && window_filter="*MainForm*"
run_under_xvfb "$build_dir/tests/korvane_mainwindow_tests" --gtest_filter="$window_filter"
KORVANE_SCREENSHOT_DIR="$folder" "$build_dir/tests/korvane_desktop_tests" --gtest_filter="*SmallOne*:*RunStopPanel*" || true
if [ -f "$folder/main-window-run-FTP.png" ]; then
  mkdir -p docs
  cp "$folder/main-window-run-FTP.png" docs/main-window.png
fi
echo "Screenshots in $folder:"
ls "$folder"
