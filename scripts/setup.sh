#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, testing) Pilework needs, if any
# are missing. As root it runs apt-get; otherwise it prints the line to run and stops.
set -euo pipefail

# The window layer links the X and Wayland client libraries that SDL loads, to watch the display.
packages=(cmake g++ make pkg-config libsdl2-dev libx11-dev libwayland-dev)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev python3 xvfb xdotool x11-apps openbox
             clang libclang-rt-14-dev)
  # A Wayland compositor nested in the test's X server, and the title bar that SDL draws there.
  packages+=(weston libdecor-0-plugin-1-cairo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Pilework needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
