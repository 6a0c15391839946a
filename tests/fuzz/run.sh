#!/usr/bin/env bash
# Runs every libFuzzer target of the tree for a bounded time.
#
#   tests/fuzz/run.sh [SECONDS_PER_TARGET]      (default 20)
#
# Builds the targets (programs named *_fuzz) with clang, VISTALOOM_FUZZ=ON,
# in FUZZ_BUILD_DIR (default build-fuzz in the checkout); seeds each from the
# corpus beside its source (corpus/STEM for STEM_fuzz), copied so that the
# checkout is never written; fails when a target reports a crash, a leak, a
# sanitizer error or a slow input. The input that did it is kept in
# FUZZ_BUILD_DIR/findings/. A file corpus/STEM.flags beside the corpus may
# hold further libFuzzer flags for that target (e.g. -max_len=256). Needs
# clang and its fuzzer runtime (Debian: clang, libclang-rt-14-dev).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-20}"
jobs="${FUZZ_JOBS:-2}"
# An input slower than this counts as a hang.
input_timeout=10

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is needed (Debian: clang, libclang-rt-14-dev)" >&2
  exit 2
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTALOOM_FUZZ=ON >/dev/null
mapfile -t targets < <(ninja -C "$build" -t targets all |
  sed -n 's/^\(tests\/[A-Za-z0-9_/]*_fuzz\): CXX_EXECUTABLE_LINKER.*/\1/p' | sort -u)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets in the tree" >&2
  exit 2
fi
ninja -C "$build" -j "$jobs" "${targets[@]}" >"$build/fuzz-build.log" 2>&1 || {
  tail -n 30 "$build/fuzz-build.log" >&2
  exit 2
}

findings="$build/findings"
mkdir -p "$findings"
status=0
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  stem="${name%_fuzz}"
  corpus="$root/$(dirname "$target")/corpus/$stem"
  flags=()
  [[ -f "$corpus.flags" ]] && read -r -a flags <"$corpus.flags"
  work="$(mktemp -d)"
  [[ -d "$corpus" ]] && cp -R "$corpus/." "$work/"
  log="$build/$name.log"
  echo "fuzz: $name for ${seconds}s"
  # The projective routines' diagnostics of degenerate maps are left out
  # of the log: they are expected by the million.
  if ! "$build/$target" -max_total_time="$seconds" -timeout="$input_timeout" -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$name-" -print_final_stats=1 "${flags[@]}" "$work" 2>&1 | grep -v '^pmap_' >"$log"; then
    echo "fuzz: $name FAILED (input in $findings, log $log)" >&2
    grep -E "ERROR|SUMMARY|fuzz:|Test unit written" "$log" | head -n 10 >&2 || true
    status=1
  else
    grep -E "^stat::number_of_executed_units" "$log" | sed "s/^/fuzz: $name /" || true
  fi
  rm -rf "$work"
done
exit "$status"
