#!/usr/bin/env bash
# Cross-builds the Windows libraries of the windows preset into a cache that the MinGW toolchain
# file finds: SDL2 from Debian's own libsdl2 source package, GoogleTest from Debian's googletest
# sources, and SDL2_image for the player's own picture from Debian's libsdl2-image, libwebp and
# tiff source packages: one DLL, SDL2_image.dll, which decodes PNG and JPEG with its own stb
# backend, GIF, BMP and TGA with its own readers, and WebP and TIFF with static libwebp and a
# minimal static libtiff (its built-in codecs only) linked in. Run by `scripts/setup.sh
# --windows` once the packages are installed; a second run with all of them in the cache returns
# at once.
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
# The licences of the libraries linked into SDL2_image.dll go with the game: the zip and the
# installer carry them.
licences="$prefix/share/licenses"
image_built() {
  [[ -f "$prefix/bin/SDL2_image.dll" && -f "$prefix/lib/cmake/SDL2_image/SDL2_imageConfig.cmake" &&
     -f "$licences/libwebp/COPYING" && -f "$licences/libtiff/LICENSE.md" ]]
}
if sdl_built && gtest_built && image_built; then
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

# Unpacks Debian's source package $1 into $work; its folder's name starts with $2.
unpacked_source() {
  has_source_entry || add_source_entry
  (cd "$work" && apt-get source -qq "$1" >/dev/null 2>"$work/source-$1.log") || {
    cat "$work/source-$1.log" >&2
    exit 1
  }
  find "$work" -mindepth 1 -maxdepth 1 -type d -name "$2-*" | head -n 1
}

# Configures, builds and installs the CMake project in $2 into $prefix, its logs named after $1;
# the rest are its options.
cross_build() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$work/$name-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    "$@" >"$work/$name-configure.log" 2>&1 || {
    tail -n 40 "$work/$name-configure.log" >&2
    exit 1
  }
  cmake --build "$work/$name-build" -j "$jobs" >"$work/$name-build.log" 2>&1 || {
    tail -n 40 "$work/$name-build.log" >&2
    exit 1
  }
  cmake --install "$work/$name-build" >/dev/null
}

if ! sdl_built; then
  echo "Cross-building SDL2 from Debian's libsdl2 source package into $prefix"
  cross_build sdl "$(unpacked_source libsdl2 libsdl2)" -DSDL_SHARED=ON -DSDL_STATIC=OFF \
    -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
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

if ! image_built; then
  echo "Cross-building libwebp, libtiff and SDL2_image from Debian's source packages into $prefix"
  webp_source="$(unpacked_source libwebp libwebp)"
  cross_build webp "$webp_source" -DBUILD_SHARED_LIBS=OFF \
    -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF
  # libtiff with none of the outside libraries its codecs could use: what it reads by itself
  # (uncompressed, PackBits, LZW, CCITT and the rest of its built-in codecs).
  tiff_source="$(unpacked_source tiff tiff)"
  cross_build tiff "$tiff_source" -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF \
    -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF -Dzlib=OFF -Dlibdeflate=OFF \
    -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF \
    -Dpixarlog=OFF -Dsphinx=OFF
  # The formats the game reads and no others; every library is linked into the one DLL.
  cross_build image "$(unpacked_source libsdl2-image libsdl2-image)" -DBUILD_SHARED_LIBS=ON \
    -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_PNG=ON \
    -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_WEBP=ON -DSDL2IMAGE_TIF=ON -DSDL2IMAGE_GIF=ON \
    -DSDL2IMAGE_BMP=ON -DSDL2IMAGE_TGA=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
    -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
  mkdir -p "$licences/libwebp" "$licences/libtiff"
  cp "$webp_source/COPYING" "$webp_source/PATENTS" "$licences/libwebp/"
  cp "$tiff_source/LICENSE.md" "$licences/libtiff/"
fi
