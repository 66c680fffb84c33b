#!/usr/bin/env bash
# Builds everything and runs every test: host unit tests, page unit tests,
# browser tests, desktop tests of the real host under Xvfb, the Windows
# program under wine and a short fuzz run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" --all
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc)"
cd "$here/build"
ctest --output-on-failure -j"$(nproc)" --timeout 900
