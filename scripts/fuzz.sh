#!/usr/bin/env bash
# Runs a libFuzzer target for a while:  scripts/fuzz.sh TARGET SECONDS
#                                       scripts/fuzz.sh all SECONDS
# or only builds every target:          scripts/fuzz.sh build
# TARGET is a file name in fuzz/ without ".cpp" (e.g. backend_config); "all"
# runs every target, FUZZ_JOBS at a time (default: one per core). Builds the
# targets with clang into build-fuzz/ first when needed. Each run starts from
# a copy of the committed seed corpus (fuzz/corpus/TARGET), so the corpus in
# the tree never changes; what a run finds is left in
# build-fuzz/findings/TARGET/ (crash-*, leak-*, timeout-*). Prints executions
# and coverage per target; exits non-zero on any finding. FUZZ_TIMEOUT
# (seconds, default 10) is how long one input may take before it counts as a
# hang; raise it for long runs on a busy machine, where a starved run is slow
# without any input being slow.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() { echo "usage: $0 TARGET|all SECONDS | $0 build" >&2; exit 2; }
if [[ $# -eq 1 && $1 == build ]]; then
    what=all
    seconds=0
else
    [[ $# -eq 2 && $2 =~ ^[0-9]+$ ]] || usage
    what=$1
    seconds=$2
fi

all_targets() {
    local f
    for f in fuzz/*.cpp; do
        f=${f##*/}
        [[ -d fuzz/corpus/${f%.cpp} ]] && echo "${f%.cpp}"
    done
}
if [[ $what == all ]]; then
    mapfile -t targets < <(all_targets)
elif [[ -f fuzz/$what.cpp && -d fuzz/corpus/$what ]]; then
    targets=("$what")
else
    echo "fuzz.sh: no target $what (known: $(all_targets | tr '\n' ' '))" >&2
    exit 2
fi

for tool in clang++-14; do
    command -v "$tool" >/dev/null || {
        echo "fuzz.sh: $tool is missing: apt-get install clang-14 libclang-rt-14-dev" >&2
        exit 1
    }
done
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "fuzz_$t"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Several runs may start at once (ctest runs one test per target): one of
# them configures and builds at a time, the others then find it done.
mkdir -p build-fuzz
exec 9>build-fuzz/.build-lock
flock 9
if [[ ! -f build-fuzz/CMakeCache.txt ]]; then
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARRIO_FUZZ=ON \
        -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" >/dev/null
fi
if ! cmake --build build-fuzz --parallel "$(nproc)" "${build_targets[@]}" >"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    echo "fuzz.sh: the fuzz build failed" >&2
    exit 1
fi
flock -u 9
exec 9>&-
((seconds > 0)) || exit 0

# run_one TARGET: fuzzes a copy of its corpus; one summary line; the log's
# end on a finding.
run_one() {
    local t=$1 corpus=$work/$t/corpus log=$work/$t/log findings=$root/build-fuzz/findings/$1
    mkdir -p "$corpus" "$findings"
    cp -r "fuzz/corpus/$t/." "$corpus/"
    local options=(-max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -print_final_stats=1
        -close_fd_mask=3 -artifact_prefix="$findings/")
    [[ -f fuzz/$t.dict ]] && options+=(-dict="fuzz/$t.dict")
    local status=0
    # The program's console lines are closed off (close_fd_mask); the
    # sanitizers' reports still reach the log.
    ASAN_OPTIONS=detect_leaks=1:strict_string_checks=0 \
    LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
        "build-fuzz/bin/fuzz_$t" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
    local runs done_line
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    done_line=$(grep -E '^#[0-9]+[[:space:]]+(DONE|INITED|pulse|NEW|REDUCE)' "$log" | tail -n 1 || true)
    local cov ft corp
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
    corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$done_line")
    if [[ $status -eq 0 ]]; then
        printf '%-22s %4ss  %9s executions  cov %s  ft %s  corpus %s  no findings\n' \
            "$t" "$seconds" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
    else
        printf '%-22s FINDING (exit %s) after %s executions; input in %s\n' \
            "$t" "$status" "${runs:-?}" "$findings"
        tail -n 60 "$log" | sed "s/^/  $t| /"
    fi
    return "$status"
}

jobs=${FUZZ_JOBS:-$(nproc)}
failed=0
running=0
for t in "${targets[@]}"; do
    run_one "$t" &
    running=$((running + 1))
    if ((running >= jobs)); then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while ((running > 0)); do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
