#!/usr/bin/env bash
# Builds the fuzz targets (clang-14, libFuzzer, address and undefined-behaviour
# sanitizers) and runs each in turn: the bridge's message handling and the
# local origin's resolver.
#
# usage: scripts/fuzz.sh [--runs N | --time SECONDS] [--workers N] [--build-dir DIR] [target...]
#   --runs N       executions per target, per worker (default: --time 60)
#   --time S       seconds per target
#   --workers N    parallel processes per target (default 1)
#   targets: bridge, resolver (default both)
# New inputs go to DIR/corpus/<target>, findings to DIR/findings/; the seed
# corpora in tests/fuzz/corpus are only read. Exits non-zero on any finding.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

budget=(-max_total_time=60)
workers=1
build="$here/build/fuzz"
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) budget=(-runs="$2"); shift 2 ;;
    --time) budget=(-max_total_time="$2"); shift 2 ;;
    --workers) workers="$2"; shift 2 ;;
    --build-dir) build="$2"; shift 2 ;;
    bridge|resolver) targets+=("$1"); shift ;;
    *) echo "usage: $0 [--runs N | --time SECONDS] [--workers N] [--build-dir DIR] [bridge|resolver...]" >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(bridge resolver)
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

cxx=$(command -v clang++-14 || true)
if [ -z "$cxx" ]; then
  echo "error: clang++-14 not found: install the Debian packages clang-14 and libclang-rt-14-dev" >&2
  exit 1
fi

cmake -S "$here/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-4}" >/dev/null

# Reports stop the run with a stack; leaks count as findings too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings"
  mkdir -p "$corpus" "$findings"
  dict=()
  [ -f "$here/tests/fuzz/$t.dict" ] && dict=(-dict="$here/tests/fuzz/$t.dict")
  parallel=()
  if [ "$workers" -gt 1 ]; then
    parallel=(-jobs="$workers" -workers="$workers")
  fi
  echo "== $t: ${budget[*]} x $workers"
  # The first folder receives new inputs; the seeds are read only.
  (cd "$findings" && "$build/${t}_fuzz" "${budget[@]}" "${parallel[@]}" "${dict[@]}" -max_len=4096 \
     -artifact_prefix="$findings/$t-" -print_final_stats=1 "$corpus" "$here/tests/fuzz/corpus/$t")
done
