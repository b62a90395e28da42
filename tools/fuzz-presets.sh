#!/usr/bin/env bash
# Builds the preset file fuzzer with clang, ASan and libFuzzer in its own build directory and runs
# it for a bounded time.
#   tools/fuzz-presets.sh [seconds=300] [extra libFuzzer flags...]
# Needs: apt-get install -y clang libclang-rt-14-dev
set -euo pipefail

seconds="${1:-300}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
corpus="$build/preset-corpus"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_PLUGIN=OFF -DTAVREL_TESTS=OFF -DTAVREL_BENCH=OFF \
    -DTAVREL_FUZZ=ON -DTAVREL_SANITIZE="address,fuzzer-no-link" >/dev/null
make -C "$build" -j2 tavrel_preset_fuzzer

mkdir -p "$corpus"
# JUCE's leak detector and the objects kept for the whole run are not leaks worth reporting.
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
TAVREL_FUZZ_SEEDS="$corpus" "$build/tools/tavrel_preset_fuzzer" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$build/preset-" "$@" "$corpus"
