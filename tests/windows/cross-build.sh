#!/bin/sh
# Configures and builds the Windows cross build:
#   cross-build.sh <repo> <build dir> <build dir of the top-level project>
# The top-level build supplies the generated configuration, access-control and
# page tables; the web view's SDK and Brotli's sources come from
# scripts/install-deps.sh.
set -eu
repo=$1
out=$2
host_build=$3
cmake=${CMAKE_COMMAND:-cmake}
"$cmake" -S "$repo/tests/windows" -B "$out" -DDOVRA_HOST_BUILD="$host_build" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
"$cmake" --build "$out" -j"$jobs"
