#!/bin/sh
# Runs the page's browser tests when there are any (checked at test time so
# that new files are picked up without configuring again).
node=$1
dir=$2
set -- "$dir"/*.test.mjs
if [ ! -e "$1" ]; then
  echo "no browser tests in $dir"
  exit 77
fi
exec "$node" --test --test-concurrency=1 "$@"
