#!/usr/bin/env bash
# Builds one of the libFuzzer targets for the readers of outside files with clang, ASan and
# libFuzzer (in build-fuzz/) and runs it for a bounded time.
#   tools/fuzz.sh state|presets|wavetable|midi-learn|scl|kbm|midi-file [seconds=300] [extra libFuzzer flags...]
# Needs: apt-get install -y clang libclang-rt-14-dev
set -euo pipefail

what="${1:-}"
shift || true
seconds="${1:-300}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
maxlen=65536
case "$what" in
    state)      target=tavrel_state_fuzzer ;;      # saved states
    presets)    target=tavrel_preset_fuzzer ;;     # preset files
    wavetable)  target=tavrel_wavetable_fuzzer     # audio files read as wavetables
                maxlen=262144 ;;
    midi-learn) target=tavrel_midi_learn_fuzzer ;; # MIDI learn defaults and "midiMap" text
    scl)        target=tavrel_scl_fuzzer ;;        # Scala scales
    kbm)        target=tavrel_kbm_fuzzer ;;        # Scala keyboard mappings
    midi-file)  target=tavrel_midi_file_fuzzer ;;  # MIDI files the renderer plays
    *)
        echo "usage: $0 state|presets|wavetable|midi-learn|scl|kbm|midi-file [seconds] [libFuzzer flags...]" >&2
        exit 2
        ;;
esac
corpus="$build/corpus-$what"
# Paths relative to the checkout, so every clone shares what ccache already holds.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_PLUGIN=OFF -DTAVREL_TESTS=OFF -DTAVREL_BENCH=OFF \
    -DTAVREL_FUZZ=ON -DTAVREL_SANITIZE="address,fuzzer-no-link" >/dev/null
make -C "$build" -j2 "$target"

mkdir -p "$corpus"
if [ "$what" = midi-learn ]; then
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<TavrelMidiLearn map="20=f_cut;74=o1_pos"/>\n' > "$corpus/default"
    printf '20=f_cut;74=o1_pos;127=mono' > "$corpus/text"
fi
if [ "$what" = scl ]; then
    printf '! 19edo.scl\n19 equal, its first steps\n 6\n!\n63.157895\n126.315789 a step\n3/2\n-5.\n81/80\n2\n' > "$corpus/scale"
fi
if [ "$what" = kbm ]; then
    printf '! a.kbm\n12\n0\n127\n60\n69\n432.0\n12\n0\nx\n2\n3\n4\n5\nx\n7\n8\n9\n10\n11\n' > "$corpus/mapping"
    printf '0\n0\n127\n60\n60\n261.625565\n0\n' > "$corpus/linear"
fi
if [ "$what" = midi-file ]; then
    # All channels, no zones at the start; then a type 1 file: a tempo track and a note track.
    printf '\0\0\0MThd\0\0\0\6\0\1\0\2\1\340MTrk\0\0\0\23\0\377\121\3\7\241\40\203\140\377\121\3\17\102\100\0\377\57\0MTrk\0\0\0\21\0\220\74\100\203\140\200\74\0\0\341\0\100\0\377\57\0' > "$corpus/two-tracks"
fi
# JUCE's leak detector and the objects a target keeps for the whole run are not leaks worth reporting.
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
TAVREL_FUZZ_SEEDS="$corpus" "$build/tools/$target" \
    -max_total_time="$seconds" -max_len="$maxlen" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$build/$what-" "$@" "$corpus"
