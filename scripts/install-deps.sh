#!/usr/bin/env bash
# Installs the Debian 12 packages Tarrio needs, only those that are missing.
#   install-deps.sh run    packages to build and run Tarrio
#   install-deps.sh test   the above plus what the tests need
#   install-deps.sh package  the build packages plus what scripts/package.sh needs
set -euo pipefail

build_and_run=(
    cmake g++ make pkg-config
    qt6-base-dev libsqlite3-dev libx11-dev libxcb-screensaver0-dev libxcb-shm0-dev libglib2.0-dev
    qt6-base-private-dev qt6-base-dev-tools
    qt6-l10n-tools qt6-tools-dev
    qt6-wayland-dev qt6-wayland-dev-tools libwayland-dev wayland-protocols plasma-wayland-protocols
    qt6-qpa-plugins qt6-wayland libqt6svg6 qt6-image-formats-plugins
    fonts-noto-cjk
    libwayland-dev wayland-protocols
)
tests=(
    xvfb xauth xdotool x11-xserver-utils x11-utils imagemagick
    dbus dbus-x11 haskell-status-notifier-item-utils python3 python3-dbus python3-gi
    fonts-wqy-microhei desktop-base
    at-spi2-core python3-pyatspi gir1.2-atspi-2.0
    desktop-file-utils appstream
    openbox xfwm4
    passwd
    gnome-shell sway kwin-wayland grim wayland-utils weston
    clang-14 libclang-rt-14-dev lld-14 ninja-build
    librapidcheck-dev
    tzdata
)
package=(
    dpkg-dev file
)

packages=("${build_and_run[@]}")
case "${1:-run}" in
    test) packages+=("${tests[@]}") ;;
    package) packages+=("${package[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
