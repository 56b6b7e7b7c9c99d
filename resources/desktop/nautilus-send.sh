#!/bin/sh
# "Send with Pelican Courier" in Nautilus's Scripts menu (the file's name is the menu's
# label). Nautilus gives the chosen files and folders as full paths, one a line, in
# NAUTILUS_SCRIPT_SELECTED_FILE_PATHS; each line becomes one argument, spaces and
# wildcard characters kept as they are. A name that holds a line break cannot pass this
# way. Nothing chosen starts the program with no paths: its window opens.
set -f
IFS='
'
# shellcheck disable=SC2086  # the split on line breaks is the point
exec pelican-courier $NAUTILUS_SCRIPT_SELECTED_FILE_PATHS
