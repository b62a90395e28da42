#!/usr/bin/env bash
# Builds everything in Release and runs the whole test suite: unit and render tests, the hosted
# VST3 bundle tests, and the sanitizer runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

"$root/tools/build.sh" "$build"
ctest --test-dir "$build" --output-on-failure -j2

if [ -x "$root/tools/sanitize.sh" ]; then
    "$root/tools/sanitize.sh"
fi
