#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them.
#
#   bench/run.sh [FILTER]
#
# FILTER is a regular expression over benchmark names (Google Benchmark's
# --benchmark_filter); without it every benchmark runs. Each side-by-side
# comparison ends with a line "RATIO <name> <value> <goal>".
#
# The peers (OpenCV, Debian's libopencv-dev) are installed here when
# missing; the host never links OpenCV, the plug-in only its feature and
# robust-fitting modules.
#
# Environment: BENCH_BUILD_DIR (default build-bench in the checkout),
# BENCH_JOBS (default 6), BENCH_REPETITIONS (default 1; more report the
# medians, which the ratios then use).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
jobs="${BENCH_JOBS:-6}"
repetitions="${BENCH_REPETITIONS:-1}"
filter="${1:-}"

need_packages=()
dpkg -s libopencv-dev >/dev/null 2>&1 || need_packages+=(libopencv-dev)
dpkg -s libbenchmark-dev >/dev/null 2>&1 || need_packages+=(libbenchmark-dev)
if ((${#need_packages[@]})); then
  echo "bench: installing ${need_packages[*]}" >&2
  sudo_cmd=()
  ((EUID == 0)) || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${need_packages[@]}" >/dev/null
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVISTALOOM_BENCH=ON -DVISTALOOM_TESTS=OFF >/dev/null
# Only the benchmark programs: the host program is not needed here.
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^bench\/\([A-Za-z0-9_]*_bench\): .*/\1/p' | sort -u)
if ((${#targets[@]} == 0)); then
  echo "bench: no benchmark programs in $root/bench" >&2
  exit 1
fi
# A program that does not build is reported and left out; the others run.
if ! ninja -C "$build" -j "$jobs" -k 0 "${targets[@]}" >"$build/bench-build.log" 2>&1; then
  echo "bench: some programs did not build (see $build/bench-build.log)" >&2
fi

echo "bench: $(nproc) cores, $(uname -m)"
status=0
for target in "${targets[@]}"; do
  program="$build/bench/$target"
  [[ -x "$program" ]] || { echo "== $target: not built" >&2; status=1; continue; }
  args=(--benchmark_color=false)
  ((repetitions > 1)) && args+=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true)
  if [[ -n "$filter" ]]; then
    # Skip programs with nothing matching, so that their ratio lines are
    # not printed for benchmarks that did not run.
    "$program" --benchmark_list_tests=true --benchmark_filter="$filter" 2>/dev/null | grep -q . || continue
    args+=(--benchmark_filter="$filter")
  fi
  echo "== $target"
  "$program" "${args[@]}" || status=$?
done
exit "$status"
