#!/bin/sh
# Runs the cross build's tests under wine: run-under-wine.sh <build dir>
# The wine prefix lives in the build folder (its first start takes a while)
# and its server is stopped afterwards so that nothing outlives the test.
set -eu
out=$1
ctest=${CTEST_COMMAND:-ctest}
wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
  echo "wine64 is not installed: the Windows unit tests cannot run here" >&2
  exit 77
fi
export WINEPREFIX="$out/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installers, and no window on anyone's display.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
status=0
"$ctest" --test-dir "$out" --output-on-failure || status=$?
"$(dirname "$wine")/wineserver" -k 2>/dev/null || true
exit $status
