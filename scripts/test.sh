#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, process and real-window tests (each window test
# starts its own virtual X server), a short fuzzing run of the BMP reader, then the unit tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and the unit tests, the process
# tests and one short real-window game under ThreadSanitizer, where any report fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/setup.sh --test
jobs="$(nproc)"

echo "== build and test"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default

echo "== fuzzing the BMP reader for 20 s"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
fuzz_dir="$(mktemp -d)"
trap 'rm -rf "$fuzz_dir"' EXIT
PYTHONPATH=tests python3 fuzz/write_seeds.py "$fuzz_dir/corpus"
# A crash, a sanitizer report, a hang of 10 s or an allocation above 64 MB is a finding: the input
# is kept in build-fuzz/ and the step fails. Replay it with build-fuzz/fuzz/fuzz_bmp <file>.
if ! build-fuzz/fuzz/fuzz_bmp -max_total_time=20 -timeout=10 -malloc_limit_mb=64 \
    -artifact_prefix=build-fuzz/ "$fuzz_dir/corpus" >"$fuzz_dir/log" 2>&1; then
  tail -n 60 "$fuzz_dir/log"
  echo "the BMP fuzzer found a fault" >&2
  exit 1
fi
tail -n 1 "$fuzz_dir/log"

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize

echo "== unit, process and one window test under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan
