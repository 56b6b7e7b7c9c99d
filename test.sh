#!/usr/bin/env bash
# Sets up what the build needs, builds the program and its tests and runs them all.
# PELICAN_SANITIZE=address or thread builds and runs them under that sanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
san=${PELICAN_SANITIZE:-}
dir=build${san:+-$san}
scripts/build.sh "$dir" -DPELICAN_SANITIZE="$san"
export QT_QPA_PLATFORM=offscreen
if [ "$san" = thread ]; then
    export TSAN_OPTIONS="suppressions=$PWD/tests/support/thread_sanitizer.supp ${TSAN_OPTIONS:-}"
fi
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" "$@"
