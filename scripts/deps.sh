#!/usr/bin/env bash
# Installs the Debian 12 packages Flashkeep needs to build, run and test.
# Usage: scripts/deps.sh [build|test]   (test adds the test-only tools)
set -euo pipefail

packages=(cmake g++ ninja-build pkg-config
          qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
          qt6-svg-dev libqt6svg6 qt6-qpa-plugins libusb-1.0-0-dev
          libxcb1-dev             # drags out to a file manager
          libfuse3-dev fuse3      # flashkeep-mount: the library, and fusermount3 to mount as a user
          qt6-translations-l10n   # the toolkit's own catalogues (its buttons and dialogs)
          mupen64plus-data)       # the community game database ROMs are looked up in
if [ "${1:-build}" = test ]; then
    packages+=(libgtest-dev libgmock-dev clang libclang-rt-14-dev
               umockdev libumockdev-dev xvfb xauth x11-apps imagemagick xdotool
               # the install tests: validators, the Debian package's tools, man page checks
               desktop-file-utils appstream dpkg-dev file systemd groff-base
               # the boot chip's known answers are computed over bytes from Python's generator
               python3
               # the mount's tests copy trees in and out with it
               rsync)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
