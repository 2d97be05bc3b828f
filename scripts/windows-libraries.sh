#!/usr/bin/env bash
# Cross-builds the Windows libraries of the windows preset into a cache that the MinGW toolchain
# file finds: SDL2 from Debian's own libsdl2 source package and GoogleTest from Debian's
# googletest sources. Run by `scripts/setup.sh --windows` once the packages are installed; a
# second run with both in the cache returns at once.
#
# apt-get source needs a source entry. When apt has none, this adds one file,
# /etc/apt/sources.list.d/pilework-deb-src.sources: a copy of the machine's own deb822 entries
# with "Types: deb-src" for "Types: deb" (or of its sources.list lines with deb-src for deb), so
# the sources come from the archives that the machine already uses, and updates apt's lists.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${PILEWORK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pilework-windows}"
prefix="$cache/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs="$(nproc)"

sdl_built() { [[ -f "$prefix/bin/SDL2.dll" && -f "$prefix/lib/cmake/SDL2/SDL2Config.cmake" ]]; }
gtest_built() { [[ -f "$prefix/lib/libgtest.a" && -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]]; }
if sdl_built && gtest_built; then
  exit 0
fi
mkdir -p "$cache"
work="$(mktemp -d "$cache/build.XXXXXX")"
trap 'rm -rf "$work"' EXIT

has_source_entry() {
  grep -qsE '^[[:space:]]*deb-src[[:space:]]|^Types:.*deb-src' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}

add_source_entry() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "apt has no source entry to fetch libsdl2's sources from. As root, add one (deb-src" \
         "beside your deb lines) and run 'apt-get update', then run this again." >&2
    exit 1
  fi
  local entries="/etc/apt/sources.list.d/pilework-deb-src.sources"
  local file
  : >"$entries.new"
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" && "$file" != "$entries" ]] || continue
    sed -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$file" >>"$entries.new"
    echo >>"$entries.new"
  done
  if [[ -f /etc/apt/sources.list ]]; then
    sed -nE 's/^[[:space:]]*deb[[:space:]]+(.*)$/deb-src \1/p' /etc/apt/sources.list \
      >"${entries%.sources}.list"
  fi
  mv "$entries.new" "$entries"
  echo "Added apt source entries: $entries (and ${entries%.sources}.list if sources.list exists)"
  apt-get update -qq
}

if ! sdl_built; then
  has_source_entry || add_source_entry
  echo "Cross-building SDL2 from Debian's libsdl2 source package into $prefix"
  (cd "$work" && apt-get source -qq libsdl2 >/dev/null 2>"$work/source.log") || {
    cat "$work/source.log" >&2
    exit 1
  }
  sdl_source="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)"
  cmake -S "$sdl_source" -B "$work/sdl-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=ON -DSDL_STATIC=OFF \
    -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON >"$work/sdl-configure.log" 2>&1 || {
    tail -n 40 "$work/sdl-configure.log" >&2
    exit 1
  }
  cmake --build "$work/sdl-build" -j "$jobs" >"$work/sdl-build.log" 2>&1 || {
    tail -n 40 "$work/sdl-build.log" >&2
    exit 1
  }
  cmake --install "$work/sdl-build" >/dev/null
fi

if ! gtest_built; then
  echo "Cross-building GoogleTest from /usr/src/googletest into $prefix"
  cmake -S /usr/src/googletest -B "$work/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF \
    -Dgtest_disable_pthreads=OFF >"$work/gtest-configure.log" 2>&1 || {
    tail -n 40 "$work/gtest-configure.log" >&2
    exit 1
  }
  cmake --build "$work/gtest-build" -j "$jobs" >"$work/gtest-build.log" 2>&1 || {
    tail -n 40 "$work/gtest-build.log" >&2
    exit 1
  }
  cmake --install "$work/gtest-build" >/dev/null
fi
