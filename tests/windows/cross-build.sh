#!/bin/sh
# Configures and builds the Windows configuration with its tests:
#   cross-build.sh <repo> <build dir> <build dir of this project for this machine>
# The build for this machine supplies the generators and has built the page;
# the web view's SDK and Brotli's sources come from scripts/install-deps.sh --all.
set -eu
mkdir -p "$2"
repo=$(cd "$1" && pwd)
out=$(cd "$2" && pwd)
host_build=$(cd "$3" && pwd)
cmake=${CMAKE_COMMAND:-cmake}
# The page is the one the build for this machine made: building it again here
# would rewrite dist/ under the tests that read it.
"$cmake" -S "$repo" -B "$out" --toolchain "$repo/cmake/toolchain-mingw64.cmake" -DDOVRA_HOST_TOOLS="$host_build" \
  -DDOVRA_TESTS=ON -DDOVRA_BUILD_PAGE=OFF -UDOVRA_WINDOWS_SIDECAR >/dev/null
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
"$cmake" --build "$out" -j"$jobs"
