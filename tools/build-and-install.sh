#!/usr/bin/env bash
# Installs the packages, builds Tavrel Synth in Release, installs the VST3 and LV2 bundles into
# the user's plug-in folders and renders the demo phrase with a few factory presets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

"$root/tools/install-deps.sh" --play
"$root/tools/build.sh" --play "$build"

artefacts="$build/TavrelSynth_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Tavrel Synth.vst3" "$HOME/.lv2/Tavrel Synth.lv2"
cp -R "$artefacts/VST3/Tavrel Synth.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Tavrel Synth.lv2" "$HOME/.lv2/"
echo "Installed VST3: $HOME/.vst3/Tavrel Synth.vst3"
echo "Installed LV2:  $HOME/.lv2/Tavrel Synth.lv2"
echo "Standalone app: $artefacts/Standalone/Tavrel Synth"

if [ -x "$root/tools/render-demos.sh" ]; then
    "$root/tools/render-demos.sh" "$root/renders"
fi
