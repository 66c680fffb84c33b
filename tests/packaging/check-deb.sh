#!/bin/sh
# Builds the Debian package into a temporary folder, with a stand-in sidecar
# to package, and checks its file list, its dependencies and its host; checks
# that `cmake --install` strips the host; and that without a sidecar neither
# makes anything: check-deb.sh <CPackConfig.cmake> <source folder>
set -eu
config=$1
src=$2
build=$(dirname "$config")
cpack=${CPACK_COMMAND:-cpack}
cmake=${CMAKE_COMMAND:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
fail() {
  echo "$*" >&2
  status=1
}

# stripped <file> <what>: no symbol table and no debug sections.
stripped() {
  if ! sections=$(readelf -SW "$1" 2>&1); then
    fail "$2 is not a program: $sections"
  elif printf '%s\n' "$sections" | grep -qE '\.symtab|\.debug_'; then
    fail "$2 is not stripped"
  fi
}

printf '#!/bin/sh\nexit 0\n' >"$work/sidecar"
if ! DOVRA_SIDECAR_PROGRAM="$work/sidecar" "$cpack" --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
deb=$(ls "$work"/out/*.deb)
dpkg-deb -c "$deb" | awk '{ line = $1 " " $6; if ($7 != "") line = line " " $7 " " $8; print line }' >"$work/list"

expect() {
  grep -qxF -e "$1" "$work/list" || fail "missing from the package: $1"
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
[ "$(readlink -f "$work/root/usr/bin/dovra-desktop")" = "$work/root/usr/lib/dovra-desktop/dovra-desktop" ] ||
  fail "usr/bin/dovra-desktop does not lead to the host"
cmp -s "$work/sidecar" "$work/root/usr/lib/dovra-desktop/dovra-sidecar" ||
  fail "the packaged sidecar is not the given program"
stripped "$work/root/usr/lib/dovra-desktop/dovra-desktop" "the packaged host"

for field in "Package: dovra-desktop" "Version: 1.0.0" "Description: Dovra Desktop — wedding media sync for photographers"; do
  dpkg-deb -f "$deb" | grep -qxF "$field" || fail "control field missing: $field"
done
# Depends is read from the host's libraries, so each comes with a version.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libgtk-3-0 libwebkit2gtk-4.1-0 libbrotli1; do
  case ", $depends" in
    *", $library (>= "*) ;;
    *) fail "Depends does not name $library with a version: $depends" ;;
  esac
done

if [ $status -ne 0 ]; then
  echo "package contents:" >&2
  cat "$work/list" >&2
fi

# A plain install strips the host too (the build keeps its symbols).
if DOVRA_SIDECAR_PROGRAM="$work/sidecar" "$cmake" --install "$build" --prefix "$work/installed" \
     >"$work/install.log" 2>&1; then
  stripped "$work/installed/lib/dovra-desktop/dovra-desktop" "the host that cmake --install placed"
else
  cat "$work/install.log" >&2
  fail "cmake --install with a sidecar failed"
fi

# refused <case> <words of the error> <env arguments...>: without a sidecar
# cpack writes no package and cmake --install installs nothing, and both say why.
refused() {
  case=$1
  words=$2
  shift 2
  if env "$@" "$cpack" --config "$config" -B "$work/$case-package" >"$work/$case-cpack.log" 2>&1; then
    fail "$case: cpack succeeded"
  fi
  if [ -n "$(find "$work/$case-package" -name '*.deb' 2>/dev/null)" ]; then
    fail "$case: cpack wrote $(find "$work/$case-package" -name '*.deb')"
  fi
  if env "$@" "$cmake" --install "$build" --prefix "$work/$case-installed" >"$work/$case-install.log" 2>&1; then
    fail "$case: cmake --install succeeded"
  fi
  if [ -e "$work/$case-installed" ]; then
    fail "$case: cmake --install made $(find "$work/$case-installed")"
  fi
  for log in "$work/$case-cpack.log" "$work/$case-install.log"; do
    # CMake wraps its messages: compare with the lines joined.
    tr '\n' ' ' <"$log" | tr -s ' ' | grep -qF -e "$words" || {
      cat "$log" >&2
      fail "$case: the error does not say: $words"
    }
  done
}
refused named-missing "DOVRA_SIDECAR_PROGRAM names $work/missing, which holds no sidecar program" \
  DOVRA_SIDECAR_PROGRAM="$work/missing"
if [ -e "$src/bin/dovra-sidecar" ]; then
  echo "bin/dovra-sidecar exists: the case without any sidecar is not checked"
else
  refused none "there is no sidecar to install beside the host, which does not start without it" \
    -u DOVRA_SIDECAR_PROGRAM
fi
exit $status
