#!/usr/bin/env bash
# Takes a screenshot of the running program: scripts/screenshot.sh [--menu] [output.png]
# (--menu: with the "Menu" soft key's drop-down open).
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
if [ "${1:-}" = "--menu" ]; then menu=1; shift; fi
out=$(realpath -m "${1:-screenshot.png}")
build=${PELICAN_BUILD_DIR:-build}
screen=${SCREEN:-480x640}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
scripts/install-deps.sh
# xdpyinfo and xwininfo, to wait for the server and the window.
if ! command -v xwininfo >/dev/null || ! command -v xdpyinfo >/dev/null; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends x11-utils
fi
[ -x "$build/pelican-courier" ] || scripts/build.sh "$build"
program=$(realpath "$build/pelican-courier")

ns=pelican-shot-$$
home=$(mktemp -d)
xvfb=""
app=""
cleanup() {
  [ -n "$app" ] && $sudo kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && $sudo kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  $sudo ip netns del "$ns" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

$sudo ip netns add "$ns"
$sudo ip netns exec "$ns" ip link set lo up
in_ns() { $sudo ip netns exec "$ns" "$@"; }

# A display number that no other X server holds.
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done

# "ip netns exec" runs its command in its own place, so $! is the server's own id (not
# through in_ns: a backgrounded function would give the id of a subshell).
$sudo ip netns exec "$ns" Xvfb ":$display" -screen 0 "${screen}x24" -nolisten tcp >"$home/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  in_ns xdpyinfo -display ":$display" >/dev/null 2>&1 && break
  sleep 0.1
done
in_ns xdpyinfo -display ":$display" >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; cat "$home/xvfb.log" >&2; exit 1; }

mkdir -p "$home"/{config,cache,data,runtime}
chmod 700 "$home/runtime"
$sudo ip netns exec "$ns" env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" DISPLAY=":$display" QT_QPA_PLATFORM=xcb \
  "$program" >"$home/program.log" 2>&1 &
app=$!

for _ in $(seq 150); do
  in_ns xwininfo -display ":$display" -name "Pelican Courier" >/dev/null 2>&1 && break
  kill -0 "$app" 2>/dev/null || { echo "the program ended before its window showed" >&2; cat "$home/program.log" >&2; exit 1; }
  sleep 0.2
done
in_ns xwininfo -display ":$display" -name "Pelican Courier" >/dev/null 2>&1 || { echo "no window appeared" >&2; exit 1; }
sleep 1  # let the window paint itself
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
in_ns import -display ":$display" -window root "$out"
echo "$out"
