#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config g++ python3 curl
  qt6-base-dev qt6-base-private-dev qt6-svg-dev qt6-declarative-dev qt6-declarative-private-dev
  qt6-5compat-dev qt6-speech-dev qt6-l10n-tools qt6-pdf-dev
  libqt6sql6-sqlite qt6-qpa-plugins qt6-image-formats-plugins
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-layouts
  qml6-module-qtquick-controls qml6-module-qtquick-templates
  libsqlite3-dev sqlite3 libqrcodegencpp-dev libarchive-dev
  p7zip-full 7zip zip unzip arj libarchive-tools
  xvfb xauth libgl1-mesa-dri fonts-dejavu-core
  imagemagick ghostscript qpdf poppler-utils zbar-tools
  openssl tmux chromium
  libqt6opengl6-dev libgl1-mesa-dri mesa-utils xdotool
  qml6-module-qt5compat-graphicaleffects qml6-module-qt-labs-qmlmodels qml6-module-qttest
  qt6-declarative-dev-tools libvips-tools nginx wrk
  clang libclang-rt-14-dev ccache stress-ng
  trayer
  qtkeychain-qt6-dev gnome-keyring dbus-x11 libsecret-tools
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
# Another package manager (unattended upgrades on a fresh machine) may hold the locks for a
# while: wait for it instead of failing.
lock_wait=(-o DPkg::Lock::Timeout=600)
for attempt in $(seq 1 60); do
  if $SUDO apt-get "${lock_wait[@]}" update; then
    break
  fi
  if [ "$attempt" -eq 60 ]; then
    echo "apt-get update kept failing" >&2
    exit 1
  fi
  echo "apt-get update failed; trying again in 10 s" >&2
  sleep 10
done
$SUDO apt-get "${lock_wait[@]}" install -y --no-install-recommends "${packages[@]}"
