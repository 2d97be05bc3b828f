#!/usr/bin/env bash
# Installs the Debian packages that building Pilework needs, if any are missing: with --package
# also what building its Debian package needs, with --test everything the tests need as well,
# the Windows build's included; with --windows what the Windows build and its tests need, and
# SDL2 and GoogleTest cross-built for it (scripts/windows-libraries.sh); with --web what the
# browser build and its tests need: emscripten, node with npm, and Chromium and Firefox.
# As root it runs apt-get; otherwise it prints the line to run and stops. It checks the commands
# the build runs too: an installed package whose command is not on PATH is reported, not hidden.
set -euo pipefail

# Each entry is a Debian package, and after the colon the command it must put on PATH, if any.
# The window layer links the X and Wayland client libraries that SDL loads, to watch the display,
# and makes the client code of the Wayland protocols its own buffers use (wayland-scanner comes
# with libwayland-dev); the build reads the release's version and date from debian/changelog; the
# picture tool decodes a player's picture with SDL2_image and names it with xxHash; scripts/play.sh
# builds with Ninja.
packages=(cmake:cmake g++:c++ make:make ninja-build:ninja pkg-config:pkg-config libsdl2-dev
          libx11-dev libxext-dev libxi-dev libwayland-dev wayland-protocols
          dpkg-dev:dpkg-parsechangelog libsdl2-image-dev libxxhash-dev)
case "${1:-}" in
  "" | --package | --test | --windows | --web) ;;
  *)
    echo "usage: scripts/setup.sh [--package | --test | --windows | --web]" >&2
    exit 2 ;;
esac
case "${1:-}" in
  --package | --test)
    # The package built with CPack, and the same package built through debian/.
    packages+=(dpkg-dev:dpkg-buildflags file:file build-essential debhelper:dh
               dpkg-dev:dpkg-buildpackage) ;;&
  --test | --windows)
    # The cross compiler in its POSIX-threads form (std::thread), Wine to run what it builds, NSIS
    # for the installer, and dpkg-source to unpack Debian's SDL2 source package.
    packages+=(g++-mingw-w64-x86-64-posix:x86_64-w64-mingw32-g++-posix wine64 nsis:makensis
               dpkg-dev:dpkg-source googletest python3:python3 xvfb:Xvfb xdotool:xdotool
               x11-apps:xwd openbox:openbox) ;;&
  --test)
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev python3:python3 xvfb:Xvfb
               xdotool:xdotool x11-apps:xwd openbox:openbox clang:clang++ libclang-rt-14-dev
               lintian:lintian appstream:appstreamcli desktop-file-utils:desktop-file-validate
               man-db:man
               # The menu entry as GLib's menus read it: the picture types' cache that an
               # install brings up to date, and gio to look it up and launch it.
               desktop-file-utils:update-desktop-database libglib2.0-bin:gio
               # The benchmarks' pointer driver and window watcher (test and damage extensions),
               # their carrying floor (shared-memory extension), and the root window's id.
               libxtst-dev libxdamage-dev libxext-dev x11-utils:xwininfo x11-utils:xprop
               # A Wayland compositor nested in the test's X server, the title bar that SDL
               # draws there, and weston's scene graph, where the tests find the game's window.
               weston:weston weston:weston-debug weston:weston-screenshooter
               libdecor-0-plugin-1-cairo
               # The check of the shell scripts.
               shellcheck:shellcheck
               # The picture tests' encoders of ink JPEGs and WebP pictures.
               libjpeg-dev libwebp-dev
               # The desktops players run, nested in the test's X server the same way; sway runs
               # as an unprivileged user when the tests run as root.
               sway:sway sway:swaymsg util-linux:setpriv mutter:mutter dbus-daemon:dbus-run-session
               kwin-wayland:kwin_wayland dbus-bin:dbus-send) ;;
  --web)
    # The browser build draws on the page's canvas itself, so it needs no SDL; its tests run the
    # browsers headless through puppeteer-core, which npm installs. Debian's nodejs comes without
    # npm, which is a package of its own there; some builds of nodejs carry it, and conflict
    # with that package.
    packages+=(emscripten:emcc nodejs:node chromium:chromium firefox-esr:firefox-esr)
    command -v npm >/dev/null || packages+=(npm:npm) ;;
esac

# One query for every package (a query each took a third of a second, before every play).
declare -A installed=()
while read -r name status; do
  [[ "$status" == "install ok installed" ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]%%:*}" 2>/dev/null || true)

missing=()
for entry in "${packages[@]}"; do
  [[ -n "${installed[${entry%%:*}]:-}" ]] || missing+=("${entry%%:*}")
done

if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Pilework needs these Debian packages. Install them with:" >&2
    if command -v sudo >/dev/null; then
      echo "  sudo apt-get install ${missing[*]}" >&2
    else
      echo "  su -c 'apt-get install ${missing[*]}'" >&2
    fi
    exit 1
  fi
fi

lost=0
for entry in "${packages[@]}"; do
  [[ "$entry" == *:* ]] || continue
  if ! command -v "${entry#*:}" >/dev/null; then
    echo "The package ${entry%%:*} is installed, but its command ${entry#*:} is not on PATH" \
         "($PATH)." >&2
    lost=1
  fi
done
if [[ $lost -ne 0 ]]; then
  echo "Add the folder that holds it (usually /usr/bin) to PATH and run this again." >&2
  exit 1
fi

if [[ "${1:-}" == --windows ]]; then
  "$(dirname "$0")/windows-libraries.sh"
fi
