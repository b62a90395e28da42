#!/usr/bin/env bash
# Builds the MIDI learn defaults fuzzer with clang, ASan and libFuzzer (in the state fuzzer's build
# directory) and runs it for a bounded time.
#   tools/fuzz-midi-learn.sh [seconds=120] [extra libFuzzer flags...]
# Needs: apt-get install -y clang libclang-rt-14-dev
set -euo pipefail

seconds="${1:-120}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
corpus="$build/corpus-midi-learn"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_PLUGIN=OFF -DTAVREL_TESTS=OFF -DTAVREL_BENCH=OFF \
    -DTAVREL_FUZZ=ON -DTAVREL_SANITIZE="address,fuzzer-no-link" >/dev/null
make -C "$build" -j2 tavrel_midi_learn_fuzzer

mkdir -p "$corpus"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<TavrelMidiLearn map="20=f_cut;74=o1_pos"/>\n' > "$corpus/default"
printf '20=f_cut;74=o1_pos;127=mono' > "$corpus/text"
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
"$build/tools/tavrel_midi_learn_fuzzer" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$build/" "$@" "$corpus"
