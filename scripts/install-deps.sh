#!/usr/bin/env bash
# Installs what building and running the Linux app needs on a Debian machine
# (run as root). With --all also what the Windows cross build and the whole
# test run need: mingw-w64, wine, NSIS, Chromium, clang with libFuzzer, the
# Windows web view's SDK (through dotnet) and Brotli's sources (through apt).
# Only what is missing is installed, so a second run is quick.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

all=0
case "${1:-}" in
  '') ;;
  --all) all=1 ;;
  *)
    echo "usage: $0 [--all]" >&2
    exit 2
    ;;
esac

packages=(
  cmake g++ make pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libgtest-dev
  xdg-utils xvfb xauth
  # dpkg-shlibdeps for the Debian package's dependencies; ss for the port check.
  dpkg-dev iproute2
)
if [ $all = 1 ]; then
  packages+=(
    xdotool x11-utils imagemagick chromium googletest
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 nsis
    clang-14 libclang-rt-14-dev libfuzzer-14-dev
  )
fi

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

[ $all = 1 ] || exit 0

# The Windows web view's SDK, pinned in tools/webview2-sdk, from NuGet through
# the .NET SDK (there is no Debian package of either).
sdk_project="$here/tools/webview2-sdk/webview2-sdk.csproj"
sdk_version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\[\([^]]*\)\]".*/\1/p' "$sdk_project")
dotnet_version=$(sed -n 's/.*<TargetFramework>net\([0-9.]*\)<.*/\1/p' "$sdk_project")
sdk_dir="${NUGET_PACKAGES:-$HOME/.nuget/packages}/microsoft.web.webview2/$sdk_version/build/native"
if [ ! -f "$sdk_dir/include/WebView2.h" ] || [ ! -f "$sdk_dir/x64/WebView2Loader.dll" ]; then
  if ! command -v dotnet >/dev/null 2>&1; then
    echo "error: the Windows build and the tests need the Windows web view's SDK, which comes from NuGet" \
         "through the .NET SDK, and dotnet is not on PATH. Install the .NET SDK $dotnet_version (it is not in" \
         "Debian's archive: Microsoft ships it as the package dotnet-sdk-$dotnet_version and as an archive to" \
         "unpack), make sure dotnet is on PATH, then run this script again." >&2
    exit 1
  fi
  echo "fetching Microsoft.Web.WebView2 $sdk_version"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$sdk_project" --verbosity quiet
fi

# The Brotli decoder's sources for the Windows cross build (no mingw-w64
# package of the library exists): the upstream tarball of Debian's source
# package, checked by digest. apt fetches it from the archives this machine
# already uses: a private apt state (source list, index files, cache) holds
# a deb-src twin of each configured deb entry, so the machine's own apt
# configuration and indexes stay as they are.
brotli_version=1.0.9
brotli_sha256=f9e8d81d0405ba66d181529af42a3354f838c939095ff99930da6aa9cdf6fe46
cache="${XDG_CACHE_HOME:-$HOME/.cache}/dovra-desktop"
if [ -f "$cache/brotli-$brotli_version/c/dec/decode.c" ]; then
  exit 0
fi
echo "fetching the Brotli $brotli_version sources with apt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial"
chmod 755 "$work"

eval "$(apt-config shell source_list Dir::Etc::SourceList/f source_parts Dir::Etc::SourceParts/d)"
for list in "$source_list" "$source_parts"/*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^[[:space:]]*deb\(-src\)\{0,1\}[[:space:]]\{1,\}/deb-src /p' "$list"
done | awk '!seen[$0]++' >"$work/sources.list"
for sources in "$source_parts"/*.sources; do
  [ -f "$sources" ] || continue
  # One stanza per paragraph; a stanza of deb (or deb-src) entries becomes
  # one of deb-src entries with the same URIs, suites, components and keys.
  awk 'BEGIN { RS = ""; FS = "\n" }
    {
      out = ""; keep = 0
      for (i = 1; i <= NF; i++) {
        line = $i
        if (tolower(line) ~ /^types:/) {
          types = " " substr(line, 7) " "
          gsub(/[ \t]+/, " ", types)
          if (types ~ / deb / || types ~ / deb-src /) keep = 1
          line = "Types: deb-src"
        }
        out = out line "\n"
      }
      if (keep) printf "%s\n", out
    }' "$sources" >"$work/sources.list.d/$(basename "$sources")"
done

apt_private=(
  -o "Dir::Etc::SourceList=$work/sources.list"
  -o "Dir::Etc::SourceParts=$work/sources.list.d"
  -o "Dir::State::Lists=$work/lists"
  -o "Dir::Cache=$work/cache"
)
# An archive without sources fails its part of the update; that matters
# only if no archive has Brotli's sources, and then its output is shown.
apt-get "${apt_private[@]}" update >"$work/update.log" 2>&1 || true
# --only-source: a name mapped as a binary package first would ask for the
# source of the installed brotli command's version, which an archive (the
# security one) may list but not serve. Every listed revision has the same
# upstream tarball, so each one is tried until one downloads.
mapfile -t source_versions < <(apt-cache "${apt_private[@]}" --only-source showsrc brotli 2>/dev/null |
                                sed -n "s/^Version: \($brotli_version-.*\)/\1/p" | awk '!seen[$0]++')
if [ ${#source_versions[@]} = 0 ]; then
  cat "$work/update.log" >&2
  echo "error: no apt archive of this machine offers the sources of brotli $brotli_version (looked for" \
       "with a deb-src entry beside each of its deb entries); the Windows build and the tests need them" >&2
  exit 1
fi
downloaded=
for source_version in "${source_versions[@]}"; do
  # A fresh folder each time, so a failed try leaves nothing behind; apt
  # downloads as its own unprivileged user where that user can write.
  rm -rf "$work/download"
  mkdir "$work/download"
  if id _apt >/dev/null 2>&1; then
    chown _apt "$work/download"
  fi
  echo "== brotli=$source_version" >>"$work/source.log"
  if (cd "$work/download" && apt-get "${apt_private[@]}" source --only-source --download-only \
        "brotli=$source_version") >>"$work/source.log" 2>&1; then
    downloaded=$source_version
    break
  fi
done
if [ -z "$downloaded" ]; then
  cat "$work/update.log" "$work/source.log" >&2
  echo "error: apt could not download the sources of brotli (tried ${source_versions[*]})" >&2
  exit 1
fi
tarball="$work/download/brotli_$brotli_version.orig.tar.gz"
if [ ! -f "$tarball" ] || ! echo "$brotli_sha256  $tarball" | sha256sum -c --status; then
  echo "error: brotli_$brotli_version.orig.tar.gz from apt is missing or does not have the expected SHA-256 digest" >&2
  exit 1
fi
mkdir -p "$cache"
rm -rf "$cache/brotli-$brotli_version.tmp"
mkdir "$cache/brotli-$brotli_version.tmp"
tar -xzf "$tarball" -C "$cache/brotli-$brotli_version.tmp" --strip-components=1
mv "$cache/brotli-$brotli_version.tmp" "$cache/brotli-$brotli_version"
