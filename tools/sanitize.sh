#!/usr/bin/env bash
# Runs the test suite and the editor tests under AddressSanitizer + UndefinedBehaviorSanitizer, and
# the audio-thread / editor-thread stress program and the editor open/close stress test (the editor
# ticking and painting while an audio thread plays) under ThreadSanitizer, each in its own build
# folder. Any sanitizer
# report or test failure makes the script exit non-zero.
#
# Under ASan the long soak session is shortened (TAVREL_SOAK_SECONDS) rather than skipped, and the
# heap-allocation test skips itself (the sanitizer owns the allocator).
#
# Usage: tools/sanitize.sh [asan|tsan]...   (default: both)
# Environment: TAVREL_SANITIZE_BUILD_ROOT (default: the repository), TAVREL_JOBS (default 2),
# TAVREL_SANITIZE_BUILD_TYPE (default RelWithDebInfo).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Paths relative to the checkout, so a fresh clone elsewhere reuses what ccache already holds.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
builds="${TAVREL_SANITIZE_BUILD_ROOT:-$root}"
jobs="${TAVREL_JOBS:-2}"
what=("$@")
[ ${#what[@]} -eq 0 ] && what=(asan tsan)

# -O1 with line tables only (-g1): the sanitizers find the same faults and their reports keep
# function names and lines, and JUCE's modules compile in less than half the time of -O2 -g
# (juce_gui_basics under ASan and UBSan: 2.6 instead of 5.8 CPU minutes).
configure() { # dir sanitizers
    mkdir -p "$1"
    cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE="${TAVREL_SANITIZE_BUILD_TYPE:-RelWithDebInfo}" -DTAVREL_PLUGIN=OFF -DTAVREL_BENCH=OFF \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DTAVREL_SANITIZE="$2" > "$1/configure.log" 2>&1 || { cat "$1/configure.log"; return 1; }
}

for step in "${what[@]}"; do
    case "$step" in
        asan)
            dir="$builds/build-asan"
            echo "== AddressSanitizer + UndefinedBehaviorSanitizer: $dir"
            configure "$dir" address,undefined
            cmake --build "$dir" --target tavrel_tests tavrel_ui_tests -j"$jobs"
            # Two processes side by side, one per core: the preset library's loudness check (about
            # half of the engine tests' time under the sanitizers) beside all the other tests.
            slow='PresetRender.LoudnessStaysNearTheLibraryMedian'
            pids=()
            for filter in "$slow" "-$slow"; do
                ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0" \
                UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tools/ubsan.supp" \
                TAVREL_SOAK_SECONDS=3 \
                    "$dir/tests/tavrel_tests" --gtest_brief=1 --gtest_filter="$filter" > "$dir/tests-${#pids[@]}.log" 2>&1 &
                pids+=($!)
            done
            failed=0
            for i in "${!pids[@]}"; do
                wait "${pids[$i]}" || failed=1
                cat "$dir/tests-$i.log"
            done
            [ "$failed" -eq 0 ] || { echo "engine tests failed under the sanitizers" >&2; exit 1; }
            # The editor opened and closed many times, in images and in windows (under its own Xvfb).
            ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0" \
            UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tools/ubsan.supp" \
                "$dir/tests/tavrel_ui_tests" --gtest_brief=1
            ;;
        tsan)
            dir="$builds/build-tsan"
            echo "== ThreadSanitizer: $dir"
            configure "$dir" thread
            cmake --build "$dir" --target tavrel_thread_stress tavrel_editor_stress -j"$jobs"
            TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$dir/tools/tavrel_thread_stress" 3000
            TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
                "$dir/tests/tavrel_editor_stress" --gtest_brief=1 --gtest_filter='EditorWithAudio.*'
            ;;
        *)
            echo "usage: $0 [asan|tsan]..." >&2
            exit 2
            ;;
    esac
done
echo "== sanitizers: clean"
