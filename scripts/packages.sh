#!/usr/bin/env bash
# Builds the Debian packages pondra-ludo and pondra-server (docs/operations.md, "Debian
# packages") into build-release/packages: the release build, then cpack. The browser build's
# files go into pondra-ludo when scripts/web.sh has made them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
(cd build-release && cpack -G DEB -B packages)
ls build-release/packages/*.deb
