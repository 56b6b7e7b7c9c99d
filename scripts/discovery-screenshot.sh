#!/usr/bin/env bash
# Takes a screenshot of two instances that have found each other:
# scripts/discovery-screenshot.sh [output.png]
#
# Makes two network namespaces joined by a veth pair (10.29.6.1 and 10.29.6.2), runs an
# X server (Xvfb) and the program in each, with fresh HOME and XDG directories and a
# store path already chosen (a receiver without one turns the peer's answer away), lets
# the second start's "notify" and the first one's answer fill both "Recepient IP:"
# boxes, grabs both screens and puts them side by side (the first instance on the left).
# Needs root (or sudo) for the namespaces; ends everything it started by process id and
# deletes the namespaces.
#
# PELICAN_BUILD_DIR chooses the build directory (default: build),
# SCREEN the screen size (default: 480x640), SETTLE the seconds to wait after the second
# start before the pictures are taken (default: 4).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-discovery-two-hosts.png}")
build=${PELICAN_BUILD_DIR:-build}
screen=${SCREEN:-480x640}
settle=${SETTLE:-4}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
scripts/install-deps.sh
if ! command -v xwininfo >/dev/null || ! command -v xdpyinfo >/dev/null; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends x11-utils
fi
[ -x "$build/pelican-courier" ] || scripts/build.sh "$build"
program=$(realpath "$build/pelican-courier")

tag=$$
work=$(mktemp -d)
pids=()
namespaces=()
cleanup() {
  for pid in "${pids[@]}"; do $sudo kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for ns in "${namespaces[@]}"; do $sudo ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

nsa=pelican-disc-a-$tag
nsb=pelican-disc-b-$tag
vetha=pcsa$((tag % 100000))
vethb=pcsb$((tag % 100000))
$sudo ip netns add "$nsa"
namespaces+=("$nsa")
$sudo ip netns add "$nsb"
namespaces+=("$nsb")
$sudo ip link add "$vetha" type veth peer name "$vethb"
$sudo ip link set "$vetha" netns "$nsa"
$sudo ip link set "$vethb" netns "$nsb"
$sudo ip -n "$nsa" addr add 10.29.6.1/24 dev "$vetha"
$sudo ip -n "$nsb" addr add 10.29.6.2/24 dev "$vethb"
for ns in "$nsa" "$nsb"; do $sudo ip -n "$ns" link set lo up; done
$sudo ip -n "$nsa" link set "$vetha" up
$sudo ip -n "$nsb" link set "$vethb" up

free_display() {
  local d=$1
  while [ -e "/tmp/.X$d-lock" ] || [ -e "/tmp/.X11-unix/X$d" ]; do d=$((d + 1)); done
  echo "$d"
}

# Starts Xvfb in namespace $1 on display $2; "ip netns exec" runs its command in its own
# place, so $! is the server's own id.
start_x() {
  $sudo ip netns exec "$1" Xvfb ":$2" -screen 0 "${screen}x24" -nolisten tcp >"$work/xvfb-$2.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    $sudo ip netns exec "$1" xdpyinfo -display ":$2" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb :$2 did not start" >&2
  cat "$work/xvfb-$2.log" >&2
  exit 1
}

# Starts the program in namespace $1 on display $2 with home $3, and waits for its window.
start_program() {
  local home=$3
  mkdir -p "$home"/{config/Larkspur,cache,data,runtime,store}
  chmod 700 "$home/runtime"
  printf '[General]\nDirectory=%s/\n' "$home/store" >"$home/config/Larkspur/PelicanCourier.conf"
  $sudo ip netns exec "$1" env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" DISPLAY=":$2" \
    QT_QPA_PLATFORM=xcb "$program" >"$home/program.log" 2>&1 &
  local app=$!
  pids+=("$app")
  for _ in $(seq 150); do
    $sudo ip netns exec "$1" xwininfo -display ":$2" -name "Pelican Courier" >/dev/null 2>&1 && return 0
    kill -0 "$app" 2>/dev/null || { echo "the program ended before its window showed" >&2; cat "$home/program.log" >&2; exit 1; }
    sleep 0.2
  done
  echo "no window appeared on :$2" >&2
  exit 1
}

da=$(free_display 90)
start_x "$nsa" "$da"
db=$(free_display $((da + 1)))
start_x "$nsb" "$db"

start_program "$nsa" "$da" "$work/home-a"
sleep 1  # the first instance's own "notify" has gone out, unheard
start_program "$nsb" "$db" "$work/home-b"
sleep "$settle"

$sudo ip netns exec "$nsa" import -display ":$da" -window root "$work/a.png"
$sudo ip netns exec "$nsb" import -display ":$db" -window root "$work/b.png"
convert "$work/a.png" -size "16x${screen#*x}" xc:gray50 "$work/b.png" +append "$out"
echo "$out"
