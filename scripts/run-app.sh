#!/usr/bin/env bash
# Builds the page and the host, then starts Dovra Desktop with the stand-in sidecar.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc)"

# The host starts its sidecar on 127.0.0.1:8787. Another program there (often
# a sidecar left over from an earlier run) would answer the page instead, or
# keep the new sidecar from starting while the page waits for it.
port=8787
if listener=$(ss -Hltnp "sport = :$port" 2>/dev/null) && [ -n "$listener" ]; then
  pid=$(printf '%s\n' "$listener" | sed -n 's/.*users:(("[^"]*",pid=\([0-9]*\),.*/\1/p' | head -n 1)
  if [ -n "$pid" ]; then
    holder="$(ps -o args= -p "$pid" 2>/dev/null || true) (process $pid)"
    advice="Stop it (kill $pid)"
  else
    holder="a program this user may not see (ss -ltnp as root names it)"
    advice="Stop it"
  fi
  echo "error: port $port is already taken by $holder." >&2
  echo "Dovra Desktop starts its sidecar on 127.0.0.1:$port and cannot run beside it." >&2
  echo "$advice and run this script again." >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found. To run Dovra Desktop on a virtual display:" >&2
  echo "  xvfb-run -a -s '-screen 0 1440x900x24' $here/build/dovra-desktop" >&2
  exit 1
fi
exec "$here/build/dovra-desktop"
