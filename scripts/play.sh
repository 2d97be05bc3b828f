#!/usr/bin/env bash
# Sets up, builds and plays: scripts/play.sh [PICTURE] runs the pilework command of the build
# tree, with the shipped pictures of assets/ or with PICTURE cut into the four pieces.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build-play"
log="$build/play-build.log"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
mkdir -p "$build"
# The game, the picture tool and its decoding half in one parallel build (the target play); the
# build's own output goes to its log, shown only when it fails.
if [[ -e "$build/CMakeCache.txt" ]]; then
  echo "Building Pilework in build-play/ with $jobs jobs (only what changed)..."
else
  echo "Building Pilework in build-play/ with $jobs jobs (the first time about 55 s on one" \
       "core, 10 s on fifteen)..."
fi
# A new tree is made for Ninja, which setup.sh installs: it starts the compilers sooner than make
# and keeps every core busy to the end. A tree made before keeps the generator it was made with.
generator=()
[[ -e "$build/CMakeCache.txt" ]] || generator=(-G Ninja)
if ! { cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
         -DPILEWORK_TESTS=OFF &&
       cmake --build "$build" -j "$jobs" --target play; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "The build failed; its output is above and in $log." >&2
  exit 1
fi
exec "$build/command/pilework" "$@"
