#!/usr/bin/env bash
# Installs what testing needs, builds everything in Release and runs the whole test suite: unit
# and render tests, the hosted VST3 bundle tests, and the sanitizer runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$build"
log="$build/ctest-output.log"
ctest --test-dir "$build" --output-on-failure -j2 2>&1 | tee "$log"

if [ -x "$root/tools/sanitize.sh" ]; then
    "$root/tools/sanitize.sh"
fi

# One closing line for the whole run (ctest's own count; the sanitizer runs stop the script on failure).
total=$(sed -n 's/.*tests failed out of \([0-9]\+\).*/\1/p' "$log" | tail -n 1)
failed=$(sed -n 's/.*tests passed, \([0-9]\+\) tests failed out of.*/\1/p' "$log" | tail -n 1)
echo "tests: $(( ${total:-0} - ${failed:-0} )) passed, ${failed:-0} failed"
