#!/usr/bin/env bash
# The Windows game's start with a picture of the player's own under Wine: a new 12 MP JPEG, the
# same JPEG from the cache and the shipped pictures, each to the game's window, beside SDL2_image
# decoding the JPEG alone (bench/wine_picture_start.cpp), on a virtual X server of its own and in
# a Wine prefix of its own, whose server runs throughout so that no start pays for starting it.
# Wine is not Windows: the figures are a sanity check of the Windows build.
# Usage: bench/wine_picture_start.sh [windows build directory, default build-windows]
#                                    [rounds, default 5]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build-windows}" && pwd)"
rounds="${2:-5}"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"

startServer start
export DISPLAY="$server_display" WINEPREFIX="$tmp/prefix" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
"$wineserver" -f -p &
started+=($!)
"$wine" wineboot -i >/dev/null 2>&1
"$wine" "$build/bin/wine_picture_start.exe" "$rounds"
"$wineserver" -k || true
