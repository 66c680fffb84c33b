#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine (run as root).
# Only packages that are missing are installed, so a second run is quick.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake g++ make pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libgtest-dev
  xvfb xauth xdotool x11-utils imagemagick chromium xdg-utils
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 googletest wine64
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # With recommends: the web view's media and font packages come that way.
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Vite and Vitest need Node.js 20.19 or newer.
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number);process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "error: Node.js >= 20.19 is needed, found $(node --version)" >&2
  exit 1
fi

cd "$here/web"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
