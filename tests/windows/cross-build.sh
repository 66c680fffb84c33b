#!/bin/sh
# Configures and builds the Windows cross build: cross-build.sh <repo> <build dir>
set -eu
repo=$1
out=$2
cmake=${CMAKE_COMMAND:-cmake}
"$cmake" -S "$repo/tests/windows" -B "$out" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
"$cmake" --build "$out" -j"$(nproc)"
