#!/usr/bin/env bash
# Sets up the machine, builds, and starts the game in a window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "${PONDRA_BUILD_DIR:-$root/build}/src/app/pondra-ludo" "$@"
