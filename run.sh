#!/usr/bin/env bash
# Sets up what the build needs, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build
exec build/pelican-courier "$@"
