#!/bin/sh
# The program with the real loader beside it and no web view runtime
# installed: it must say so on its error output and fail, not hang.
#   missing-runtime.sh <wine> <dovra-desktop.exe>
set -u
wine=$1
exe=$2
err=$(mktemp)
trap 'rm -f "$err"' EXIT
start=$(date +%s.%N)
timeout 120 "$wine" "$exe" >/dev/null 2>"$err"
status=$?
end=$(date +%s.%N)
echo "exit status $status after $(awk "BEGIN { print $end - $start }") s"
cat "$err"
if [ "$status" -eq 124 ]; then
  echo "FAIL: still running after 120 s" >&2
  exit 1
fi
if [ "$status" -eq 0 ]; then
  echo "FAIL: exit status 0" >&2
  exit 1
fi
grep -q "Microsoft Edge WebView2 Runtime" "$err" && grep -q "install" "$err" || {
  echo "FAIL: the error output does not name the runtime and what to install" >&2
  exit 1
}
