#!/usr/bin/env bash
# Takes a screenshot of the running program:
#   scripts/screenshot.sh [--menu] [--size WIDTHxHEIGHT] [output.png]
# (--menu: with the "Menu" soft key's drop-down open; --size: the window resized to that
# many pixels first, as a user drags its frame; it stops at its smallest size).
#
# Builds the program when build/ has none, then runs an X server (Xvfb) and the program
# inside a network namespace of their own, with only loopback up: the program announces
# itself by multicast on every adapter it sees, and there it sees none but loopback.
# The program gets fresh HOME and XDG directories, so it shows what a first start shows.
# Needs root (or sudo) for the namespace; ends everything it started by process id.
#
# PELICAN_BUILD_DIR chooses the build directory (default: build),
# SCREEN the screen size (default: 480x640).
set -euo pipefail
cd "$(dirname "$0")/.."
menu=0
size=
while [ $# -gt 0 ]; do
  case "$1" in
    --menu) menu=1; shift ;;
    --size) size=$2; shift 2 ;;
    *) break ;;
  esac
done
out=$(realpath -m "${1:-screenshot.png}")
build=${PELICAN_BUILD_DIR:-build}
screen=${SCREEN:-480x640}

. scripts/lib/screen.sh
screen_init
screen_need_x11_utils
screen_build_program "$build"

ns=pelican-shot-$$
home=$(mktemp -d)
screen_remove_at_exit "$home"
screen_namespace "$ns"
in_ns() { screen_in "$ns" "$@"; }

display=$(screen_free_display 90)
screen_start_x "$ns" "$display" "$screen" "$home"
screen_start_program "$ns" "$display" "$home" "$program"
sleep 1  # let the window paint itself
if [ -n "$size" ]; then
  # There is no window manager: the program's window is resized by the X server's own
  # call (into the top left corner), as a window manager does when the user drags the frame.
  id=$(in_ns xwininfo -display ":$display" -name "Pelican Courier" | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
  in_ns env DISPLAY=":$display" python3 - "$id" "${size%x*}" "${size#*x}" <<'PY'
import ctypes, sys
window, width, height = int(sys.argv[1], 16), int(sys.argv[2]), int(sys.argv[3])
xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(xlib.XOpenDisplay(None))
xlib.XMoveResizeWindow(display, ctypes.c_ulong(window), 0, 0, width, height)
xlib.XFlush(display)
xlib.XCloseDisplay(display)
PY
  sleep 1
fi
if [ "$menu" = 1 ]; then
  # The "Menu" soft key sits in the window's bottom right corner; a click there (through
  # the X server's test extension) drops its menu down.
  geometry=$(in_ns xwininfo -display ":$display" -name "Pelican Courier")
  value() { echo "$geometry" | sed -n "s/^ *$1: *//p"; }
  x=$(($(value "Absolute upper-left X") + $(value Width) - 30))
  y=$(($(value "Absolute upper-left Y") + $(value Height) - 12))
  in_ns env DISPLAY=":$display" python3 - "$x" "$y" <<'PY'
import ctypes, sys, time
x, y = int(sys.argv[1]), int(sys.argv[2])
xlib, xtest = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(xlib.XOpenDisplay(None))
xtest.XTestFakeMotionEvent(display, -1, x, y, 0)
xlib.XFlush(display)
time.sleep(0.2)
for press in (1, 0):
    xtest.XTestFakeButtonEvent(display, 1, press, 0)
    xlib.XFlush(display)
    time.sleep(0.1)
xlib.XCloseDisplay(display)
PY
  sleep 1
fi
screen_grab "$ns" "$display" "$out"
echo "$out"
