#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Ovalin need.
# Idempotent: only missing packages are installed, and `apt-get update` runs at most once.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build pkg-config g++ ccache lld
  qt6-base-dev qt6-declarative-dev qt6-websockets-dev qt6-multimedia-dev qt6-httpserver-dev
  qt6-svg-dev qt6-shadertools-dev qcoro-qt6-dev qtkeychain-qt6-dev libssl-dev
  libzxing-dev libfontconfig-dev libglib2.0-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  # QML modules
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtmultimedia qml6-module-qttest qml6-module-qtquick-shapes
  # fonts the views name: system text, rounded text, symbols, and CJK and emoji fallbacks
  fonts-inter fonts-quicksand fonts-material-design-icons-iconfont fonts-noto-cjk fonts-noto-color-emoji
  # run time
  libsecret-1-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  # the "ovalin:" link handler is registered with xdg-mime
  xdg-utils
  # renders the icon's PNG sizes from its drawing (scripts/render-icons.sh)
  librsvg2-bin
  # tests
  xvfb xauth libgl1-mesa-dri dbus dbus-x11 gnome-keyring gcr xdotool pulseaudio pulseaudio-utils ffmpeg espeak-ng sox
  libbenchmark-dev clang-14 libclang-rt-14-dev desktop-file-utils
  # the desktop's accessibility bus and the library screen readers read it with
  at-spi2-core python3-pyatspi
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
