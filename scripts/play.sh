#!/usr/bin/env bash
# Sets up, builds and plays: scripts/play.sh [PICTURE] runs the pilework command of the build
# tree, with the shipped pictures of assets/ or with PICTURE cut into the four pieces.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
echo "Building Pilework (the first time about 20 s on one core, 5 s on eight; then only what changed)..."
cmake -S "$root" -B "$root/build-play" -DCMAKE_BUILD_TYPE=Release -DPILEWORK_TESTS=OFF >/dev/null
cmake --build "$root/build-play" -j "$(nproc)" --target pilework pilework-picture pilework-picture-cut >/dev/null
exec "$root/build-play/command/pilework" "$@"
