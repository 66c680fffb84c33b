#!/bin/sh
# A sidecar path that holds no Windows sidecar program stops the configuration
# of the Windows build with a message that says so:
#   check-setup-sidecar.sh <repo> <build dir of this project for this machine>
set -eu
repo=$1
host_build=$2
cmake=${CMAKE_COMMAND:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The development stand-in's kind of program: a script, not a Windows program.
printf '#!/bin/sh\nexec node server.mjs\n' >"$work/dovra-sidecar.exe"
status=0
while IFS='|' read -r path message; do
  if "$cmake" -S "$repo" -B "$work/build" -DDOVRA_WINDOWS_SIDECAR="$path" -DDOVRA_HOST_TOOLS="$host_build" \
      -DDOVRA_BUILD_PAGE=OFF --toolchain "$repo/cmake/toolchain-mingw64.cmake" >"$work/log" 2>&1; then
    echo "FAIL: configuring with the sidecar $path succeeded" >&2
    status=1
  elif ! tr -s ' \n' ' ' <"$work/log" | grep -qF "$message"; then
    echo "FAIL: configuring with the sidecar $path did not say: $message" >&2
    cat "$work/log" >&2
    status=1
  fi
done <<LIST
$work/missing/dovra-sidecar.exe|$work/missing/dovra-sidecar.exe, which holds no sidecar program
$work|$work, which holds no sidecar program
$work/dovra-sidecar.exe|$work/dovra-sidecar.exe, which is not a Windows program
LIST
exit $status
