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

. scripts/lib/screen.sh
screen_init
screen_need_x11_utils
screen_build_program "$build"

tag=$$
work=$(mktemp -d)
screen_remove_at_exit "$work"

nsa=pelican-disc-a-$tag
nsb=pelican-disc-b-$tag
vetha=pcsa$((tag % 100000))
vethb=pcsb$((tag % 100000))
screen_namespace "$nsa"
screen_namespace "$nsb"
$sudo ip link add "$vetha" type veth peer name "$vethb"
$sudo ip link set "$vetha" netns "$nsa"
$sudo ip link set "$vethb" netns "$nsb"
$sudo ip -n "$nsa" addr add 10.29.6.1/24 dev "$vetha"
$sudo ip -n "$nsb" addr add 10.29.6.2/24 dev "$vethb"
$sudo ip -n "$nsa" link set "$vetha" up
$sudo ip -n "$nsb" link set "$vethb" up

# Starts the program in namespace $1 on display $2 with home $3, which holds a store
# path already chosen.
start_program() {
  local home=$3
  mkdir -p "$home"/{config/Larkspur,store}
  printf '[General]\nDirectory=%s/\n' "$home/store" >"$home/config/Larkspur/PelicanCourier.conf"
  screen_start_program "$1" "$2" "$home" "$program"
}

da=$(screen_free_display 90)
screen_start_x "$nsa" "$da" "$screen" "$work"
db=$(screen_free_display $((da + 1)))
screen_start_x "$nsb" "$db" "$screen" "$work"

start_program "$nsa" "$da" "$work/home-a"
sleep 1  # the first instance's own "notify" has gone out, unheard
start_program "$nsb" "$db" "$work/home-b"
sleep "$settle"

screen_grab "$nsa" "$da" "$work/a.png"
screen_grab "$nsb" "$db" "$work/b.png"
convert "$work/a.png" -size "16x${screen#*x}" xc:gray50 "$work/b.png" +append "$out"
echo "$out"
