#!/usr/bin/env bash
# Screenshots of the selection dialog, the file browser and the directory chooser:
# scripts/selection-screenshots.sh [output directory]   (default: screenshots/)
#
# Runs the test program selection_selection_screenshots_test, which opens each dialog
# over a stand-in main window of the main dialog's size and grabs the X screen, under
# Xvfb in a network namespace of its own with only loopback up (nothing it runs may
# reach the machine's adapters). Gives the three pictures fresh HOME and XDG
# directories. Needs root (or sudo) for the namespace.
#
# PELICAN_BUILD_DIR chooses the build directory (default: build),
# SCREEN the screen size (default: 480x640), PELICAN_SCREENSHOT_TEST another test program
# that takes its pictures the same way (scripts/history-screenshot.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-screenshots}")
build=${PELICAN_BUILD_DIR:-build}
screen=${SCREEN:-480x640}
test=${PELICAN_SCREENSHOT_TEST:-selection_selection_screenshots_test}

. scripts/lib/screen.sh
screen_init
command -v xauth >/dev/null || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends xauth
cmake --build "$build" --target "$test" >/dev/null 2>&1 || {
  scripts/build.sh "$build" >/dev/null
}
driver=$(realpath "$build/$test")

ns=pelican-selection-shots-$$
# Not under /tmp, which the driver gets a private one of.
home=$(mktemp -d "$(realpath "$build")/selection-shots.XXXXXX")
screen_remove_at_exit "$home"
mkdir -p "$out"
screen_fresh_env "$home" shots
screen_namespace "$ns"
# The driver's folders are made under a temporary directory of its own, on a private
# /tmp, so that the chooser's tree shows them and not whatever else the machine keeps
# there. xvfb-run starts the server, waits for it, runs the driver and ends the server.
screen_in "$ns" unshare --mount --propagation private sh -c '
  mount -t tmpfs pelican-shots /tmp && exec "$@"' sh \
  "${screen_env[@]}" TMPDIR=/tmp QT_QPA_PLATFORM=xcb PELICAN_SCREENSHOT_DIR="$home/shots" \
  xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" "$driver" --gtest_brief=1
cp "$home"/shots/*.png "$out"/
ls "$out"/*.png
