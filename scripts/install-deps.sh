#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  libqt6opengl6-dev libgl-dev libxkbcommon-dev
  qt6-translations-l10n qt6-l10n-tools
  libsqlcipher-dev nettle-dev libargon2-dev libbenchmark-dev libicu-dev
  fonts-dejavu-core xvfb xauth x11-utils xdotool imagemagick python3 python3-pil
  libpq-dev postgresql libxlsxwriter-dev qt6-charts-dev libstemmer-dev
  python3-openpyxl poppler-utils libgumbo-dev
  # libxlsxwriter's pkg-config file asks for zlib, which its -dev package does not pull in
  zlib1g-dev
  # pages in Markdown with formulas: md4c, KaTeX and its fonts, Qt's JavaScript engine
  # (md4c-html.pc asks for md4c.pc, which libmd4c-html0-dev does not pull in)
  libmd4c-html0-dev libmd4c-dev libjs-katex fonts-katex qt6-declarative-dev
  # reading a page aloud: Qt TextToSpeech and its plugin for the system's speech service
  qt6-speech-dev qt6-speech-speechd-plugin
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
