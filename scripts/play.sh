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
# What the command needs, in one parallel build: without a picture the game alone; with one, the
# picture tool and its decoding half too (the target play). The build's own output goes to its
# log, shown only when it fails.
case "${1:-}" in
  "" | --help | --version)
    target=pilework what="the game" first="30 s on one core, 6 s on eight" ;;
  *) target=play what="the game and the picture tool" first="55 s on one core, 9 s on eight" ;;
esac
if [[ -e "$build/CMakeCache.txt" ]]; then
  echo "Building $what in build-play/ with $jobs jobs (only what changed)..."
else
  echo "Building $what in build-play/ with $jobs jobs (the first time about $first)..."
fi
# A new tree is made for Ninja, which setup.sh installs: it starts the compilers sooner than make
# and keeps every core busy to the end. A tree made before keeps the generator it was made with.
generator=()
[[ -e "$build/CMakeCache.txt" ]] || generator=(-G Ninja)
start=${EPOCHREALTIME//[!0-9]/}
if ! { cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
         -DPILEWORK_TESTS=OFF &&
       cmake --build "$build" -j "$jobs" --target "$target"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "The build failed; its output is above and in $log." >&2
  exit 1
fi
tenths=$(((${EPOCHREALTIME//[!0-9]/} - start) / 100000))
echo "Built in $((tenths / 10)).$((tenths % 10)) s."
exec "$build/command/pilework" "$@"
