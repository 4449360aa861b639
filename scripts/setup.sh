#!/usr/bin/env bash
# Installs every Debian 12 package Lumaro needs to build, test and run.
# Skips what is already installed; fails loudly when a package can't be installed.
# Usage: scripts/setup.sh [--fuzz | --app-kills | --peers]   (--fuzz adds clang and its sanitizer runtime;
# --app-kills what bench/app_kills.py drives the real window with; --peers the programs that
# bench/bench_sideBySide.cpp measures Lumaro against, and Qt's OpenGL widgets for its OpenGL window)
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git
  # links the many test programs far faster than ld.bfd (CMakeLists.txt uses it when found)
  mold
  # Qt 6.4
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  qt6-speech-dev qt6-speech-flite-plugin qt6-declarative-dev qt6-translations-l10n
  libxcb1-dev
  # async, media, crypto, archives, benchmarks, keyring
  qcoro-qt6-dev libmpv-dev libssl-dev libarchive-dev libbenchmark-dev libsecret-1-dev
  # Japanese word breaks (ICU, which Qt itself already loads)
  libicu-dev
  # the keyring tests: a private session bus with its own Secret Service
  dbus-daemon dbus-bin gnome-keyring
  # fonts and icons
  fonts-noto-cjk fonts-noto-color-emoji fonts-inter fonts-dejavu-core adwaita-icon-theme
  # a virtual X server for the window tests and screenshots (Mesa: the GL the benchmarks compare with)
  xvfb xauth libgl1-mesa-dri
  # a private paced audio output, recorded, for the tests of what a pause sounds like
  pulseaudio pulseaudio-utils
)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [[ "${1:-}" == "--peers" ]]; then
  packages+=(mpv subtitlecomposer aegisub gaupol libqt6opengl6-dev)
fi
if [[ "${1:-}" == "--app-kills" ]]; then
  packages+=(openbox xdotool ffmpeg python3-pyatspi at-spi2-core imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "setup: all ${#packages[@]} packages already installed"
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo_cmd[@]}" apt-get update -q; then
  echo "setup: apt-get update failed" >&2; exit 1
fi
if ! "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  echo "setup: FAILED to install: ${missing[*]}" >&2; exit 1
fi
for p in "${missing[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
    || { echo "setup: package $p is still not installed" >&2; exit 1; }
done
echo "setup: done"
