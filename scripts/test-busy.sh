#!/usr/bin/env bash
# Runs the tests while the machine is busy: three busy loops per core run beside ctest (one job per
# core, as scripts/test.sh runs it), so timing that only holds on a quiet machine shows before it
# lands. Arguments go to ctest, e.g. `-R 'study_panel|loop_on_mpv' --repeat until-fail:8`.
#
#   LUMARO_BUSY_CPUS=0,1   pin ctest and the loops to these cores (a 2-core CI host on a bigger machine)
#   LUMARO_BUSY_LOOPS=n    busy loops (default: three per core used)
#   LUMARO_BUILD_DIR=dir   the build to test (default: build, built first by scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${LUMARO_BUILD_DIR:-build}"
if [[ -z "${LUMARO_BUILD_DIR:-}" ]]; then
    scripts/build.sh
fi

pin=()
if [[ -n "${LUMARO_BUSY_CPUS:-}" ]]; then
    pin=(taskset -c "$LUMARO_BUSY_CPUS")
fi
cores="$("${pin[@]}" nproc)"
loops="${LUMARO_BUSY_LOOPS:-$((3 * cores))}"

busy=()
stop_loops() {
    if ((${#busy[@]})); then
        kill "${busy[@]}" 2>/dev/null || true
        wait "${busy[@]}" 2>/dev/null || true
    fi
    busy=()
}
trap stop_loops EXIT
trap 'exit 130' INT TERM

for ((i = 0; i < loops; i++)); do
    "${pin[@]}" sh -c 'while :; do :; done' &
    busy+=("$!")
done

echo "test-busy: $loops busy loops beside ctest -j$cores${LUMARO_BUSY_CPUS:+ on cores $LUMARO_BUSY_CPUS}"
echo "test-busy: load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
(cd "$build_dir" && QT_QPA_PLATFORM=offscreen "${pin[@]}" ctest --output-on-failure -j"$cores" "$@") || status=$?
echo "test-busy: load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
