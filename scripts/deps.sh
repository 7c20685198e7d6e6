#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libcurl4-openssl-dev nlohmann-json3-dev
          libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libgumbo-dev
          clang libclang-rt-dev wget
          qt6-base-dev qt6-svg-dev fonts-liberation2 xvfb xauth xdotool imagemagick
          libdbd-xbase-perl python3-dbfread)  # other readers of our tables, for the tests
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
