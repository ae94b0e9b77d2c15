#!/usr/bin/env bash
# Installs every Debian package the build, the game, the tests and the benchmarks need.
# Idempotent: on a ready machine it only checks and returns in a second or two.
set -euo pipefail

PACKAGES=(g++ cmake ninja-build pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libsdl2-image-dev libboost1.81-dev nlohmann-json3-dev libsqlite3-dev libspdlog-dev
  libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev libsodium-dev zlib1g-dev fonts-dejavu-core
  xvfb xauth curl clang clang-format libclang-rt-14-dev postgresql-15 libpq-dev
  redis-server libhiredis-dev dpkg-dev lintian)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
