#!/usr/bin/env bash
# Installs everything needed to build, test, benchmark and package Tavrel Synth on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
# ardour-lv2-plugins: other LV2 plug-ins beside this one, as on most studio machines; the hosting
# tests must find this plug-in among them.
$SUDO apt-get install -y --no-install-recommends \
    build-essential cmake ccache pkg-config git \
    juce-modules-source juce-tools libflac-dev libexpat1-dev \
    googletest libgtest-dev libgmock-dev libbenchmark-dev \
    clang libclang-rt-14-dev \
    xvfb xauth \
    fonts-inter fonts-jetbrains-mono \
    help2man dpkg-dev fakeroot file lintian desktop-file-utils xz-utils \
    ardour-lv2-plugins
