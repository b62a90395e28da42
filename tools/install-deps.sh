#!/usr/bin/env bash
# Installs the Debian 12 packages Tavrel Synth needs.
#   tools/install-deps.sh          everything: building, testing, benchmarking, fuzzing, packaging
#   tools/install-deps.sh --play   only what building and playing the plug-in and its tools need
# Packages already installed are not asked for again, so a machine that has them all needs no
# root and no network.
set -euo pipefail

# Building the plug-in in its three formats and the renderer and snapshot tools.
play=(
    build-essential cmake ccache pkg-config git
    juce-modules-source libflac-dev libexpat1-dev
    fonts-inter fonts-jetbrains-mono
    help2man
)
# The test suite, benchmarks, sanitizer and fuzzer runs, and the packages.
# ardour-lv2-plugins: other LV2 plug-ins beside this one, as on most studio machines; the hosting
# tests must find this plug-in among them.
rest=(
    juce-tools
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth
    dpkg-dev fakeroot file lintian desktop-file-utils xz-utils
    ardour-lv2-plugins
)

case "${1:-}" in
    --play) wanted=("${play[@]}") ;;
    "")     wanted=("${play[@]}" "${rest[@]}") ;;
    *)      echo "usage: $0 [--play]" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
