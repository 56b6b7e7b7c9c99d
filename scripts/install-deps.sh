#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmark and the fuzz targets
# (clang and its libFuzzer and sanitizer runtimes) need, when missing.
set -euo pipefail
packages=(g++ cmake ninja-build qt6-base-dev qt6-base-dev-tools libgtest-dev libgmock-dev googletest
          iproute2 xvfb xauth x11-apps imagemagick hyperfine netcat-openbsd strace python3
          desktop-file-utils clang libclang-rt-14-dev python3-dbusmock dbus-daemon)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
