#!/usr/bin/env bash
# Sets up, builds and runs every test, one workflow preset (CMakePresets.json) a stage:
#   default   unit, process and real-window tests (each window test starts its own virtual X
#             server), the seam check and the package test;
#   fuzz      20 s of fuzzing the BMP reader, where a finding fails the run and its input is kept
#             in build-fuzz/ (replay it with build-fuzz/fuzz/fuzz_bmp <file>);
#   sanitize  the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   tsan      the unit tests, the process tests and one short real-window game under
#             ThreadSanitizer, where any report fails the run;
#   web       the browser build's zip, played in Chromium and Firefox headless (setup.sh --web
#             installs emscripten, node and the browsers);
#   windows   the game cross-built for Windows with its zip and installer, and its unit, process,
#             window and installer tests under Wine (setup.sh --windows first cross-builds SDL2
#             and GoogleTest into their cache, once).
#
# Usage: scripts/test.sh [--one-at-a-time] [STAGE...]   (all six stages when none is named)
#
# The stages build in folders of their own and run side by side, which takes about half the time
# of running them one after another: much of each stage is waiting (for windows, for the 20 s of
# fuzzing, for the slowest sanitized test) while another compiles. Each stage's output is shown
# whole when it ends, with its time; the run fails when any stage fails. --one-at-a-time runs them
# one after another with their output as it comes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

side_by_side=1
if [[ "${1:-}" == --one-at-a-time ]]; then
  side_by_side=0
  shift
fi
stages=("$@")
[[ ${#stages[@]} -gt 0 ]] || stages=(default fuzz sanitize tsan windows web)
for stage in "${stages[@]}"; do
  case "$stage" in
    default | fuzz | sanitize | tsan | windows | web) ;;
    *)
      echo "usage: scripts/test.sh [--one-at-a-time] [default | fuzz | sanitize | tsan |" \
           "windows | web]..." >&2
      exit 2 ;;
  esac
done

scripts/setup.sh --test
if [[ " ${stages[*]} " == *" windows "* ]]; then
  scripts/setup.sh --windows
fi
if [[ " ${stages[*]} " == *" web "* ]]; then
  scripts/setup.sh --web
fi

# Every build uses every core, except side by side, where the stages other than default build on
# half of them (at least two): default waits longest on its tests, so its build goes first, and
# the others fill the cores it leaves; four builds on every core would crowd the memory. The
# caller's own CMAKE_BUILD_PARALLEL_LEVEL stands.
cores="$(nproc)"
half=$((cores / 2 > 2 ? cores / 2 : 2))
jobs_for() {
  if [[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]]; then
    echo "$CMAKE_BUILD_PARALLEL_LEVEL"
  elif [[ $side_by_side -eq 1 && ${#stages[@]} -gt 1 && $1 != default ]]; then
    echo "$half"
  else
    echo "$cores"
  fi
}

if [[ $side_by_side -eq 0 || ${#stages[@]} -eq 1 ]]; then
  for stage in "${stages[@]}"; do
    echo "== $stage"
    started=$SECONDS
    CMAKE_BUILD_PARALLEL_LEVEL="$(jobs_for "$stage")" cmake --workflow --preset "$stage"
    echo "== $stage passed in $((SECONDS - started)) s"
  done
  exit 0
fi

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
declare -A stage_of
for stage in "${stages[@]}"; do
  CMAKE_BUILD_PARALLEL_LEVEL="$(jobs_for "$stage")" cmake --workflow --preset "$stage" \
    >"$logs/$stage" 2>&1 &
  stage_of[$!]=$stage
done
echo "== running side by side: ${stages[*]}"

started=$SECONDS
failed=()
for _ in "${stages[@]}"; do
  code=0
  wait -n -p finished || code=$?
  stage=${stage_of[$finished]}
  echo "== $stage"
  cat "$logs/$stage"
  if [[ $code -eq 0 ]]; then
    echo "== $stage passed after $((SECONDS - started)) s"
  else
    echo "== $stage FAILED with code $code after $((SECONDS - started)) s"
    failed+=("$stage")
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "failed stages: ${failed[*]}" >&2
  exit 1
fi
echo "== all stages passed in $((SECONDS - started)) s"
