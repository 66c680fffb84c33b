#!/bin/sh
# Configures and builds the Windows cross build:
#   cross-build.sh <repo> <build dir> <build dir of the top-level project>
# The top-level build supplies the generated configuration, access-control and
# page tables; the web view's SDK and Brotli's sources come from
# scripts/install-deps.sh --all.
# Then makes the setup program, with the test companion program built here
# as its sidecar (when makensis is there).
set -eu
mkdir -p "$2"
repo=$(cd "$1" && pwd)
out=$(cd "$2" && pwd)
host_build=$(cd "$3" && pwd)
cmake=${CMAKE_COMMAND:-cmake}
"$cmake" -S "$repo/tests/windows" -B "$out" -DDOVRA_HOST_BUILD="$host_build" -UDOVRA_WINDOWS_SIDECAR \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
"$cmake" --build "$out" -j"$jobs"
if command -v makensis >/dev/null 2>&1; then
  "$cmake" -S "$repo/tests/windows" -B "$out" -DDOVRA_WINDOWS_SIDECAR="$out/bin/dovra-sidecar.exe" >/dev/null
  "$cmake" --build "$out" --target setup
fi
