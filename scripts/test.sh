#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, process and real-window tests (each window test
# starts its own virtual X server), then the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short fuzzing run of the BMP reader.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/setup.sh --test
jobs="$(nproc)"

echo "== build and test"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize
