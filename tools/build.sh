#!/usr/bin/env bash
# Configures and builds in Release.
#   tools/build.sh [BUILD_DIR]           everything: plug-in in three formats, tools, tests, benchmarks
#   tools/build.sh --play [BUILD_DIR]    the plug-in in its three formats and the two tools only
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
play=0
if [ "${1:-}" = "--play" ]; then play=1; shift; fi
build="${1:-$root/build}"
# Paths relative to the checkout, so a fresh clone elsewhere reuses what ccache already holds.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
if [ "$play" -eq 1 ]; then
    # Tests and benchmarks stay off until the test suite asks for them (they need GoogleTest and
    # Benchmark, which the first install leaves out); a later full build turns them on in the same
    # folder and reuses what is built.
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF -DTAVREL_BENCH=OFF
    cmake --build "$build" -j2 --target TavrelSynth_VST3 TavrelSynth_LV2 TavrelSynth_Standalone \
        tavrel-render tavrel-snapshot
else
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=ON -DTAVREL_BENCH=ON
    cmake --build "$build" -j2
fi
