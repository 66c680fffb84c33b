#!/usr/bin/env bash
# Builds the page and the host, then starts Dovra Desktop with the stand-in sidecar.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found. To run Dovra Desktop on a virtual display:" >&2
  echo "  xvfb-run -s '-screen 0 1440x900x24' $here/build/dovra-desktop" >&2
  exit 1
fi
exec "$here/build/dovra-desktop"
