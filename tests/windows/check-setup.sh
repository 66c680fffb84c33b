#!/usr/bin/env bash
# Installs, re-installs and uninstalls the setup program under wine, in a
# fresh wine prefix: check-setup.sh <inputs.sh of the setup program>, which
# names the setup program and what went into it; the stand-in web-view loader
# is beside it, in the test build.
set -Eeu
# A step outside the checks that fails ends the test; say which one.
trap 'echo "FAIL: stopped at line $LINENO: $BASH_COMMAND (exit status $?)" >&2' ERR
inputs=$1
here=$(cd "$(dirname "$0")" && pwd)
node=${DOVRA_NODE:-node}
[ -f "$inputs" ] || { echo "no setup program was made: $inputs is missing" >&2; exit 1; }
. "$inputs"
fake_loader="$(dirname "$inputs")/fake-webview/WebView2Loader.dll"

wine=$(command -v wine || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
  echo "wine is not installed: the setup program cannot be tried here" >&2
  exit 77
fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

work=$(mktemp -d)
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installers, no menu entries on the machine running the
# test, and no window on anyone's display.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winebrowser.exe=d"
unset DISPLAY WAYLAND_DISPLAY
holder_pid=
cleanup() {
  [ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}
# Ends the test when a step it builds on went wrong.
stop() {
  echo "FAIL: $*" >&2
  exit 1
}

win_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
win_var() { "$wine" cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.harvenne.dovra-desktop'
reg_value() {
  "$wine" reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^    $1    REG_[A-Z_]*    //p"
}
# A registry change the test builds on; a refusal stops the test with wine's words.
reg_change() {
  "$wine" reg "$@" >"$work/reg-out" 2>&1 || stop "wine reg $*: $(tr -d '\r' <"$work/reg-out")"
}
run_setup() {
  "$wine" "$setup" /S
}
# The uninstaller goes on from a copy in the temp folder and returns at once;
# removing the uninstall entry is the last thing it does.
run_uninstaller() {
  "$wine" "$dir/uninstall.exe" /S
  for _ in $(seq 600); do
    "$wine" reg query "$uninstall_key" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  stop "the uninstaller did not finish"
}

# One wine server for the whole test, so that no step waits for another start.
mkdir -p "$WINEPREFIX"
"$wineserver" -p
"$wine" wineboot -i >/dev/null 2>&1
local_data=$(win_var LOCALAPPDATA)
dir=$(win_path "$local_data\\Programs\\Dovra Desktop")
win_dir="$local_data\\Programs\\Dovra Desktop"
link=$(win_path "$(win_var APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Dovra Desktop.lnk")
roaming_win=$(win_var APPDATA)
roaming_data=$(win_path "$roaming_win\\com.harvenne.dovra-desktop")
profile=$(win_path "$local_data\\com.harvenne.dovra-desktop")

check_files() {
  for pair in "dovra-desktop.exe:$host" "WebView2Loader.dll:$loader" "dovra-sidecar.exe:$sidecar"; do
    cmp -s "$dir/${pair%%:*}" "${pair#*:}" || fail "$1: $dir/${pair%%:*} is not the packed ${pair#*:}"
  done
  [ -f "$dir/uninstall.exe" ] || fail "$1: no uninstaller"
}

# --- first installation, without the web view's runtime -------------------
start=$(date +%s%3N)
run_setup || stop "the silent setup failed with exit code $?"
echo "install: $(($(date +%s%3N) - start)) ms"
check_files "install"
grep -q "needs the Microsoft Edge WebView2 Runtime" "$dir/setup.log" ||
  fail "the setup log does not say that the web view's runtime is missing"

[ -f "$link" ] || fail "no Start-menu shortcut at $link"
# The link names the program as its target and as its icon, and the
# install folder as its working folder.
strings -a "$link" | grep -qxF "$win_dir\\dovra-desktop.exe" || fail "the shortcut does not start the program"
# Its wide strings start with their length, which may print as a character.
strings -a -el "$link" | sed 's/^.\{0,1\}C:\\/C:\\/' >"$work/link-strings"
grep -qxF "$win_dir\\dovra-desktop.exe" "$work/link-strings" || fail "the shortcut does not take the program's icon"
grep -qxF "$win_dir" "$work/link-strings" || fail "the shortcut does not start in the install folder"

while IFS='|' read -r name expected; do
  actual=$(reg_value "$name")
  [ "$actual" = "$expected" ] || fail "uninstall entry $name: '$actual', expected '$expected'"
done <<EOF
DisplayName|Dovra Desktop
DisplayVersion|1.0.0
Publisher|Harvenne
DisplayIcon|$win_dir\\dovra-desktop.exe,0
InstallLocation|$win_dir
UninstallString|"$win_dir\\uninstall.exe"
QuietUninstallString|"$win_dir\\uninstall.exe" /S
EOF
# The size in KiB, of everything in the install folder.
size=$(reg_value EstimatedSize)
kib=$(($(cat "$dir"/* | wc -c) / 1024))
[ -n "$size" ] && [ $((size)) -ge $((kib - 8)) ] && [ $((size)) -le $((kib + 8)) ] ||
  fail "EstimatedSize is '$size', expected about $kib (KiB)"

# --- the installed program starts, and starts the installed sidecar -------
# The web view's runtime does not run under wine: the test's stand-in loader
# takes the real one's place.
cp "$fake_loader" "$dir/WebView2Loader.dll"
# The session's desktop came up with the setup program, away from the test's
# display; the program gets a session of its own on that display.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$node" "$here/start-installed.mjs" "$dir/dovra-desktop.exe" "$work/sidecar-record" "$setup" >"$work/started" ||
  stop "the installed program did not start its sidecar"
tr -d '\r' <"$work/started" >"$work/started.txt"
grep -qxF "data_dir=$roaming_win\\com.harvenne.dovra-desktop\\sidecar" "$work/started.txt" ||
  fail "the sidecar was not given the data folder: $(grep data_dir= "$work/started.txt")"
[ -d "$roaming_data/sidecar" ] || fail "the program made no data folder"
grep -qx "setup_while_running=3" "$work/started.txt" ||
  fail "setup while the program runs: $(grep setup_while "$work/started.txt"), expected exit code 3"
cmp -s "$dir/WebView2Loader.dll" "$fake_loader" ||
  fail "setup while the program runs replaced its files"

# What the sidecar and the web view keep there.
mkdir -p "$profile/EBWebView"
echo session >"$roaming_data/sidecar/session.json"
echo storage >"$profile/EBWebView/Local State"

# --- a sidecar left running stops the setup and the uninstaller -----------
# It outlives the window, so it alone counts as a running copy. It waits
# for the end of its standard input.
# Its input stays open while one holder writes to the pipe, and no other
# program (the wine server least of all) inherits that end.
mkfifo "$work/sidecar-in"
"$wine" "$dir/dovra-sidecar.exe" <"$work/sidecar-in" >"$work/sidecar-out" 2>&1 &
sleep 600 >"$work/sidecar-in" &
holder_pid=$!
for _ in $(seq 100); do
  grep -q "^args=" "$work/sidecar-out" 2>/dev/null && break
  sleep 0.1
done
grep -q "^args=" "$work/sidecar-out" || stop "the installed sidecar did not start"
printf 'older' >"$dir/dovra-desktop.exe"
code=0
run_setup || code=$?
[ $code -eq 3 ] || fail "setup while the sidecar runs: exit code $code, expected 3"
[ "$(cat "$dir/dovra-desktop.exe")" = "older" ] || fail "setup while the sidecar runs replaced the program"
# Run in place (_?=<folder>) so that its exit code is its own. It reads the
# folder unquoted up to the end of the command line, and wine quotes an
# argument with a space, so the folder goes in word by word.
code=0
set -f
# shellcheck disable=SC2086
"$wine" "$dir/uninstall.exe" /S _?=$win_dir || code=$?
set +f
[ $code -eq 3 ] || fail "uninstaller while the sidecar runs: exit code $code, expected 3"
[ -f "$dir/dovra-sidecar.exe" ] && [ -f "$link" ] || fail "the uninstaller removed files while the sidecar ran"
kill "$holder_pid"
holder_pid=
for _ in $(seq 100); do
  grep -q "^stdin-eof" "$work/sidecar-out" && break
  sleep 0.1
done
grep -q "^stdin-eof" "$work/sidecar-out" || stop "the sidecar did not end"

# --- installing again over an older copy, with the runtime registered -----
reg_change add 'HKCU\Software\WOW6432Node\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
  /v pv /d 0.0.0.0 /f
reg_change add "$uninstall_key" /v DisplayVersion /d 0.9.0 /f
run_setup || stop "installing again failed with exit code $?"
check_files "install again"
[ "$(reg_value DisplayVersion)" = "1.0.0" ] || fail "installing again left DisplayVersion at $(reg_value DisplayVersion)"
grep -q "needs the Microsoft Edge WebView2 Runtime" "$dir/setup.log" ||
  fail "a runtime registered as 0.0.0.0 (uninstalled) counted as installed"

# Registered per machine or per user, in either registry view: no note.
for key in 'HKLM\Software\WOW6432Node' 'HKLM\Software' 'HKCU\Software'; do
  client="$key\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
  reg_change add "$client" /v pv /d 131.0.2903.112 /f
  run_setup || stop "installing with the runtime under $key failed with exit code $?"
  ! grep -q "WebView2" "$dir/setup.log" || fail "the runtime registered under $key was not found"
  reg_change delete "$client" /f
done

# --- uninstalling ----------------------------------------------------------
echo "notes" >"$dir/my-notes.txt"
start=$(date +%s%3N)
run_uninstaller
echo "uninstall: $(($(date +%s%3N) - start)) ms"
left=$(ls -A "$dir" 2>/dev/null | tr '\n' ' ')
[ "$left" = "my-notes.txt " ] || fail "the install folder holds '$left' after uninstalling, expected only the user's my-notes.txt"
[ ! -e "$link" ] || fail "the shortcut is still there"
"$wine" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry is still there"
[ -f "$roaming_data/sidecar/session.json" ] || fail "uninstalling removed the program's data folder"
[ -f "$profile/EBWebView/Local State" ] || fail "uninstalling removed the web view's profile"

exit $status
