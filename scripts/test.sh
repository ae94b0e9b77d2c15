#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test (unit, integration, windowed under Xvfb).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# The browser build (about 8 minutes on two cores the first time) and its tests in headless
# chromium; a failing browser build fails this script. PONDRA_SKIP_WEB=1 leaves both out.
if [ "${PONDRA_SKIP_WEB:-0}" = 1 ]; then
  "$root/scripts/build.sh"
else
  export PONDRA_WEB_DIR="${PONDRA_WEB_DIR:-$root/build-web/play}"
  "$root/scripts/web.sh"
  "$root/scripts/build.sh" -DPONDRA_REQUIRE_WEB=ON -DPONDRA_WEB_DIR="$PONDRA_WEB_DIR"
fi
build="${PONDRA_BUILD_DIR:-$root/build}"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
