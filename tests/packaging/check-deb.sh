#!/bin/sh
# Builds the Debian package into a temporary folder, with a stand-in sidecar
# to package, and checks its file list: check-deb.sh <CPackConfig.cmake>
set -eu
config=$1
cpack=${CPACK_COMMAND:-cpack}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '#!/bin/sh\nexit 0\n' >"$work/sidecar"
if ! DOVRA_SIDECAR_PROGRAM="$work/sidecar" "$cpack" --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
deb=$(ls "$work"/out/*.deb)
dpkg-deb -c "$deb" | awk '{ line = $1 " " $6; if ($7 != "") line = line " " $7 " " $8; print line }' >"$work/list"

status=0
expect() {
  if ! grep -qxF -e "$1" "$work/list"; then
    echo "missing from the package: $1" >&2
    status=1
  fi
}
expect "-rwxr-xr-x ./usr/lib/dovra-desktop/dovra-desktop"
expect "-rwxr-xr-x ./usr/lib/dovra-desktop/dovra-sidecar"
expect "lrwxrwxrwx ./usr/bin/dovra-desktop -> ../lib/dovra-desktop/dovra-desktop"
expect "-rw-r--r-- ./usr/share/applications/dovra-desktop.desktop"
for size in 16 24 32 48 64 128 256; do
  expect "-rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/dovra-desktop.png"
done

# The link resolves to the host, so the sidecar is beside the real executable.
dpkg-deb -x "$deb" "$work/root"
[ "$(readlink -f "$work/root/usr/bin/dovra-desktop")" = "$work/root/usr/lib/dovra-desktop/dovra-desktop" ] || {
  echo "usr/bin/dovra-desktop does not lead to the host" >&2
  status=1
}
cmp -s "$work/sidecar" "$work/root/usr/lib/dovra-desktop/dovra-sidecar" || {
  echo "the packaged sidecar is not the given program" >&2
  status=1
}

for field in "Package: dovra-desktop" "Version: 1.0.0" "Description: Dovra Desktop — wedding media sync for photographers"; do
  dpkg-deb -f "$deb" | grep -qxF "$field" || {
    echo "control field missing: $field" >&2
    status=1
  }
done

if [ $status -ne 0 ]; then
  echo "package contents:" >&2
  cat "$work/list" >&2
fi
exit $status
