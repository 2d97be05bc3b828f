#!/usr/bin/env bash
# Sets up, builds and plays: the game runs with assets/ as its working directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
echo "Building Pilework (the first time about 20 s on one core, 5 s on eight; then only what changed)..."
cmake -S "$root" -B "$root/build-play" -DCMAKE_BUILD_TYPE=Release -DPILEWORK_TESTS=OFF >/dev/null
cmake --build "$root/build-play" -j "$(nproc)" --target pilework >/dev/null
cd "$root/assets"
exec "$root/build-play/pilework"
