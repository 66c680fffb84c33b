#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine (run as root).
# Only packages that are missing are installed, so a second run is quick.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake g++ make pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libgtest-dev
  xvfb xauth xdotool x11-utils imagemagick chromium xdg-utils curl
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 googletest wine64 nsis
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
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

# The Windows web view's SDK, pinned in tools/webview2-sdk, from NuGet through
# the .NET SDK (there is no Debian package of either).
sdk_project="$here/tools/webview2-sdk/webview2-sdk.csproj"
sdk_version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\[\([^]]*\)\]".*/\1/p' "$sdk_project")
sdk_dir="${NUGET_PACKAGES:-$HOME/.nuget/packages}/microsoft.web.webview2/$sdk_version/build/native"
if [ ! -f "$sdk_dir/include/WebView2.h" ] || [ ! -f "$sdk_dir/x64/WebView2Loader.dll" ]; then
  if ! command -v dotnet >/dev/null 2>&1; then
    echo "error: dotnet (the .NET SDK) is needed to fetch the Windows web view's SDK from NuGet;" \
         "install the .NET SDK so that dotnet is on PATH, then run this script again" >&2
    exit 1
  fi
  echo "fetching Microsoft.Web.WebView2 $sdk_version"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$sdk_project" --verbosity quiet
fi

# The Brotli decoder's sources for the Windows cross build (no mingw-w64
# package of the library exists): Debian's source tarball, checked by digest.
brotli_version=1.0.9
brotli_sha256=f9e8d81d0405ba66d181529af42a3354f838c939095ff99930da6aa9cdf6fe46
cache="${XDG_CACHE_HOME:-$HOME/.cache}/dovra-desktop"
if [ ! -f "$cache/brotli-$brotli_version/c/dec/decode.c" ]; then
  mkdir -p "$cache"
  tarball="$cache/brotli_$brotli_version.orig.tar.gz"
  echo "fetching the Brotli $brotli_version sources"
  curl -fsSL --retry 3 -o "$tarball.part" \
    "http://deb.debian.org/debian/pool/main/b/brotli/brotli_$brotli_version.orig.tar.gz"
  if ! echo "$brotli_sha256  $tarball.part" | sha256sum -c --status; then
    rm -f "$tarball.part"
    echo "error: the Brotli source tarball does not have the expected SHA-256 digest" >&2
    exit 1
  fi
  mv "$tarball.part" "$tarball"
  rm -rf "$cache/brotli-$brotli_version.tmp"
  mkdir "$cache/brotli-$brotli_version.tmp"
  tar -xzf "$tarball" -C "$cache/brotli-$brotli_version.tmp" --strip-components=1
  mv "$cache/brotli-$brotli_version.tmp" "$cache/brotli-$brotli_version"
  rm -f "$tarball"
fi

cd "$here/web"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
