#!/usr/bin/env bash
# Takes a screenshot of the main window with a banner from a local ad server:
# scripts/banner-screenshot.sh [output.png]   (default: docs/banner.png)
#
# Builds the program with an ad service at 127.0.0.1 (in a build directory of its own,
# build-banner-shot, so the normal build stays without one), then runs a small web server
# on port 80, an X server (Xvfb) and the program inside a network namespace of their own
# with only loopback up. The server answers the ad request with an ad (title, content,
# link, picture address) and the picture request with a picture; nothing leaves the
# namespace. The program gets fresh HOME and XDG directories. Needs root (or sudo) for
# the namespace; ends everything it started by process id.
#
# SCREEN sets the screen size (default: 480x640).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/banner.png}")
build=build-banner-shot
screen=${SCREEN:-480x640}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
scripts/install-deps.sh
if ! command -v xwininfo >/dev/null || ! command -v xdpyinfo >/dev/null; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends x11-utils
fi
cmake -S . -B "$build" -G Ninja -DPELICAN_TESTS=OFF -DPELICAN_AD_SERVER_HOST=127.0.0.1 \
  -DPELICAN_AD_PAGE_ID=0123456789abcdef0123456789abcdef01234567 -DPELICAN_AD_SITE_ID=4711 >/dev/null
cmake --build "$build" --target pelican-courier -j"$(nproc)" >/dev/null
program=$(realpath "$build/pelican-courier")

ns=pelican-banner-shot-$$
home=$(mktemp -d)
server=""
xvfb=""
app=""
cleanup() {
  [ -n "$app" ] && $sudo kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && $sudo kill "$xvfb" 2>/dev/null || true
  [ -n "$server" ] && $sudo kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  $sudo ip netns del "$ns" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

$sudo ip netns add "$ns"
$sudo ip netns exec "$ns" ip link set lo up
in_ns() { $sudo ip netns exec "$ns" "$@"; }

# The ad's picture: 200 by 24 pixels, a fish on the sea (drawn, so no font is needed).
mkdir -p "$home"/{config,cache,data,runtime,www}
chmod 700 "$home/runtime"
convert -size 200x24 gradient:'#1b6f8a-#7fc6d9' -fill '#f4a261' -draw "ellipse 100,12 28,8 0,360" \
  -draw "polygon 126,12 142,3 142,21" -fill white -draw "circle 83,10 85,10" "PNG24:$home/www/banner.png"

# The web server: one reply per connection, the whole reply in one write (the program
# reads the ad reply with a single receive), then the connection closes.
cat >"$home/server.py" <<'PY'
import socket, sys
picture = open(sys.argv[1], "rb").read()
ad = (b"<ad><id>7</id><title>Pelican Fish Bar</title>"
      b"<content>Fish &amp; chips by the harbour</content><responseType>1</responseType>"
      b"<link>https://ads.example/fish</link>"
      b"<pictureUrlPng>http://127.0.0.1/banner.png</pictureUrlPng></ad>")
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 80))
listener.listen(4)
listener.settimeout(120)  # ends by itself when nobody asks
while True:
    try:
        connection, _ = listener.accept()
    except socket.timeout:
        break
    request = b""
    while b"\r\n\r\n" not in request:
        piece = connection.recv(4096)
        if not piece:
            break
        request += piece
    path = request.split(b" ")[1] if request.count(b" ") >= 2 else b""
    if path.startswith(b"/?area=application"):
        reply = b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n" + ad
    elif path == b"/banner.png":
        reply = b"HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n" + picture
    else:
        reply = b"HTTP/1.1 404 Not Found\r\n\r\n"
    connection.sendall(reply)
    connection.close()
PY
$sudo ip netns exec "$ns" python3 "$home/server.py" "$home/www/banner.png" >"$home/server.log" 2>&1 &
server=$!

display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
$sudo ip netns exec "$ns" Xvfb ":$display" -screen 0 "${screen}x24" -nolisten tcp >"$home/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  in_ns xdpyinfo -display ":$display" >/dev/null 2>&1 && break
  sleep 0.1
done
in_ns xdpyinfo -display ":$display" >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; cat "$home/xvfb.log" >&2; exit 1; }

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
# The banner comes once the picture is saved in the program's cache folder.
for _ in $(seq 50); do
  [ -s "$home/cache/Larkspur/PelicanCourier/banner" ] && break
  sleep 0.2
done
[ -s "$home/cache/Larkspur/PelicanCourier/banner" ] || { echo "no banner picture was downloaded" >&2; cat "$home/server.log" >&2; exit 1; }
sleep 1  # let the banner paint itself
mkdir -p "$(dirname "$out")"
in_ns import -display ":$display" -window root "$out"
echo "$out"
