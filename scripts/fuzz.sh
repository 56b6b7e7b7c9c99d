#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined-behaviour sanitizers)
# into build-fuzz/ and runs each for a fixed time from a copy of its seed corpus.
#
#   scripts/fuzz.sh [seconds] [target...]
#
# seconds: per target, 60 by default. target: core_path_helpers_fuzz, path_helpers or
# core/path_helpers; all targets when none is named. Prints per target its executions
# per second and whether it found anything; fails when any target found something or
# would not run. The tree's corpora are only read: what a run adds goes to
# build-fuzz/corpus/, findings to build-fuzz/findings/ (docs/fuzzing.md).
#
#   PELICAN_FUZZ_KEEP_CORPUS=1   keep growing build-fuzz/corpus/ from earlier runs
#   PELICAN_FUZZ_JOBS=N          run N targets at once (1 by default)
#   PELICAN_FUZZ_ARGS="..."      further libFuzzer flags for every target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
case $seconds in '' | *[!0-9]*) echo "fuzz: seconds must be a whole number, not '$seconds'" >&2; exit 2 ;; esac
build=build-fuzz

scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DPELICAN_FUZZ=ON -DPELICAN_TESTS=OFF >/dev/null
cmake --build "$build" --target pelican_fuzz -j"$(nproc)"

list=$build/fuzz-targets.tsv
if [ ! -e "$list" ]; then
    echo "fuzz: the build made no list of fuzz targets: CMakeLists.txt must include cmake/Fuzz.cmake" >&2
    exit 1
fi
[ -s "$list" ] || { echo "fuzz: no fuzz targets (<folder>/fuzz/NAME_fuzz.cpp)" >&2; exit 1; }

# The targets asked for, each as "name<TAB>executable<TAB>seed corpus".
selected=()
if [ $# -eq 0 ]; then
    mapfile -t selected <"$list"
else
    for wanted in "$@"; do
        key=${wanted//\//_}
        line=$(awk -F'\t' -v k="$key" '$1 == k || $1 == k "_fuzz" || $1 ~ ("_" k "_fuzz$")' "$list")
        if [ -z "$line" ] || [ "$(printf '%s\n' "$line" | wc -l)" -ne 1 ]; then
            echo "fuzz: '$wanted' names no one target; the targets are:" >&2
            cut -f1 "$list" >&2
            exit 2
        fi
        selected+=("$line")
    done
fi

# A target that reaches a socket after all meets nothing: each runs in a network
# namespace of its own where one can be made.
isolate=()
if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then isolate=(unshare -n); fi
export QT_QPA_PLATFORM=offscreen

run_target() {  # name executable seeds
    local name=$1 exe=$2 seeds=$3
    local corpus=$build/corpus/$name findings=$build/findings/$name log=$build/logs/$name.log
    [ -n "${PELICAN_FUZZ_KEEP_CORPUS:-}" ] || rm -rf "$corpus"
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"
    if [ -d "$seeds" ]; then cp -a "$seeds/." "$corpus/"; fi
    local status=0
    # shellcheck disable=SC2086
    "${isolate[@]}" "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" ${PELICAN_FUZZ_ARGS:-} "$corpus" >"$log" 2>&1 || status=$?
    local execs speed
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    if [ "$status" -eq 0 ]; then
        printf '%-40s %10s exec/s %12s runs in %ss  nothing found\n' "$name" "${speed:-?}" "${execs:-?}" "$seconds"
    else
        printf '%-40s %10s exec/s %12s runs  FOUND something (exit %d); log %s\n' \
            "$name" "${speed:-?}" "${execs:-?}" "$status" "$log"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$log" | sed 's/^/    /' || true
    fi
    return "$status"
}

echo "== fuzzing ${#selected[@]} target(s) for ${seconds} s each"
failed=0
jobs=${PELICAN_FUZZ_JOBS:-1}
pids=()
for line in "${selected[@]}"; do
    IFS=$'\t' read -r name exe seeds <<<"$line"
    if [ "$jobs" -le 1 ]; then
        run_target "$name" "$exe" "$seeds" || failed=1
    else
        run_target "$name" "$exe" "$seeds" &
        pids+=($!)
        if [ ${#pids[@]} -ge "$jobs" ]; then
            wait "${pids[0]}" || failed=1
            pids=("${pids[@]:1}")
        fi
    fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
if [ "$failed" -ne 0 ]; then
    echo "fuzz: a target found something; docs/fuzzing.md says how it becomes a test" >&2
    exit 1
fi
