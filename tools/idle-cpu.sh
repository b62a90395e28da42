#!/usr/bin/env bash
# What an open window costs while nothing plays: starts the Standalone under its own Xvfb with a
# fresh home folder, waits for it to settle, moves the pointer off the window and prints the
# process's CPU time (all threads, from the scheduler's own count) over the given seconds as a
# share of one core.
#   tools/idle-cpu.sh [APP] [SECONDS] [RUNS]
# Needs xvfb and xdotool. The default app is the Release build's Standalone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
app="${1:-$root/build/TavrelSynth_artefacts/Release/Standalone/Tavrel Synth}"
seconds="${2:-20}"
runs="${3:-1}"
[ -x "$app" ] || { echo "no app at $app" >&2; exit 2; }

# Nanoseconds every thread of the process has run so far.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'; }

for ((run = 1; run <= runs; ++run)); do
    home="$(mktemp -d)"
    display=$((90 + RANDOM % 400))
    Xvfb ":$display" -screen 0 2000x1300x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill "${pid:-}" "$xvfb" 2>/dev/null || true; rm -rf "$home"' EXIT
    sleep 1
    DISPLAY=":$display" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        "$app" >/dev/null 2>&1 &
    pid=$!
    sleep 10
    DISPLAY=":$display" xdotool mousemove 1990 1290
    sleep 3 # two seconds without sound or mouse bring the window to rest
    before=$(cpu_ns "$pid"); start=$(date +%s%N)
    sleep "$seconds"
    after=$(cpu_ns "$pid"); end=$(date +%s%N)
    awk -v c=$((after - before)) -v t=$((end - start)) -v r="$run" \
        'BEGIN { printf "run %d: %.2f %% of a core\n", r, 100 * c / t }'
    kill "$pid" "$xvfb" 2>/dev/null || true
    wait "$pid" "$xvfb" 2>/dev/null || true
    rm -rf "$home"
    trap - EXIT
done
