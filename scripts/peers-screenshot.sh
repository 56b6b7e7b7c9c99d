#!/usr/bin/env bash
# A screenshot of the main window with the recipient box's list of peers open:
# scripts/peers-screenshot.sh [output directory]   (default: docs/, as docs/recipient-peers.png)
#
# Runs the test program shell_peers_screenshot_test the way
# scripts/selection-screenshots.sh runs the selection dialogs' (Xvfb in a network
# namespace of its own, fresh HOME and XDG directories; root or sudo for the namespace).
# PELICAN_BUILD_DIR and SCREEN as there.
set -euo pipefail
cd "$(dirname "$0")/.."
PELICAN_SCREENSHOT_TEST=shell_peers_screenshot_test exec scripts/selection-screenshots.sh "${1:-docs}"
