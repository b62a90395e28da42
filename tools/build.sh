#!/usr/bin/env bash
# Configures and builds everything (plug-in in three formats, tests, benchmarks, tools) in Release.
# Usage: tools/build.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
# Paths relative to the checkout, so a fresh clone elsewhere reuses what ccache already holds.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j2
