#!/usr/bin/env bash
# Sets up, builds and runs every test, one workflow preset (CMakePresets.json) a stage:
#   default   unit, process and real-window tests (each window test starts its own virtual X
#             server), the seam check and the package test;
#   fuzz      20 s of fuzzing the BMP reader, where a finding fails the run and its input is kept
#             in build-fuzz/ (replay it with build-fuzz/fuzz/fuzz_bmp <file>);
#   sanitize  the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   tsan      the unit tests, the process tests and one short real-window game under
#             ThreadSanitizer, where any report fails the run.
# Each stage's time is printed after it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/setup.sh --test
# Every build step uses every core unless the caller chose otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

for stage in default fuzz sanitize tsan; do
  echo "== $stage"
  started=$SECONDS
  cmake --workflow --preset "$stage"
  echo "== $stage took $((SECONDS - started)) s"
done

# The Windows stage, where the Windows tools are installed (setup.sh --test installs them):
# SDL2 and GoogleTest cross-built into their cache once, then the game, its zip and installer,
# and every Windows test under Wine.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v makensis >/dev/null &&
    [[ -x /usr/lib/wine/wine64 ]]; then
  echo "== windows"
  started=$SECONDS
  scripts/setup.sh --windows
  cmake --workflow --preset windows
  echo "== windows took $((SECONDS - started)) s"
fi
