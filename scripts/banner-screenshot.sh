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
build="build-banner-shot"
screen=${SCREEN:-480x640}

. scripts/lib/screen.sh
screen_init
screen_need_x11_utils
cmake -S . -B "$build" -G Ninja -DPELICAN_TESTS=OFF -DPELICAN_AD_SERVER_HOST=127.0.0.1 \
  -DPELICAN_AD_PAGE_ID=0123456789abcdef0123456789abcdef01234567 -DPELICAN_AD_SITE_ID=4711 >/dev/null
cmake --build "$build" --target pelican-courier -j"$(nproc)" >/dev/null
program=$(realpath "$build/pelican-courier")

ns=pelican-banner-shot-$$
home=$(mktemp -d)
screen_remove_at_exit "$home"
screen_namespace "$ns"

# The ad's picture: 200 by 24 pixels, a fish on the sea (drawn, so no font is needed).
screen_fresh_env "$home" www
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
screen_background "$ns" "$home/server.log" python3 "$home/server.py" "$home/www/banner.png"

display=$(screen_free_display 90)
screen_start_x "$ns" "$display" "$screen" "$home"
screen_start_program "$ns" "$display" "$home" "$program"
# The banner comes once the picture is saved in the program's cache folder.
for _ in $(seq 50); do
  [ -s "$home/cache/Larkspur/PelicanCourier/banner" ] && break
  sleep 0.2
done
[ -s "$home/cache/Larkspur/PelicanCourier/banner" ] || { echo "no banner picture was downloaded" >&2; cat "$home/server.log" >&2; exit 1; }
sleep 1  # let the banner paint itself
mkdir -p "$(dirname "$out")"
screen_grab "$ns" "$display" "$out"
echo "$out"
