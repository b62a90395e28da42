#!/usr/bin/env bash
# Makes the Linux packages: a Debian package and a tarball of the same installed tree.
# Usage: tools/package.sh [BUILD_DIR [OUT_DIR]]   (defaults: build/ and dist/)
#
# Builds only what the packages hold, in Release, reusing BUILD_DIR when it already holds a
# Release build. Writes OUT_DIR/tavrel-synth_<version>_amd64.deb and
# OUT_DIR/tavrel-synth_<version>_amd64.tar.gz (one top folder tavrel-synth-<version>/ with bin,
# lib, share and an INSTALL text).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/dist}"
# Paths relative to the checkout, so a fresh clone elsewhere reuses what ccache already holds.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"

cache="$build/CMakeCache.txt"
if [ -f "$cache" ]; then
    type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")"
    if [ "$type" != "Release" ]; then
        echo "package: $build holds a '${type:-default}' build; give an empty folder or a Release build" >&2
        exit 1
    fi
else
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" -j"${TAVREL_JOBS:-2}" --target \
    TavrelSynth_VST3 TavrelSynth_LV2 TavrelSynth_Standalone tavrel-render tavrel-snapshot tavrel_package_files

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$cache")"
name="tavrel-synth_${version}_amd64"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d "$out/.package.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The Debian package, from CPack's DEB generator (dependencies from dpkg-shlibdeps).
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" > "$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; exit 1; }
mv -f "$work/deb/$name.deb" "$out/$name.deb"

# The tarball: the same install, stripped, under one top folder, owned by nobody in particular.
top="tavrel-synth-$version"
cmake --install "$build" --prefix "$work/tar/$top" --strip > "$work/install.log" \
    || { cat "$work/install.log" >&2; exit 1; }
cp "$build/package-INSTALL.txt" "$work/tar/$top/INSTALL"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-$(date +%s)}" \
    -C "$work/tar" -czf "$work/$name.tar.gz" "$top"
mv -f "$work/$name.tar.gz" "$out/$name.tar.gz"

echo "Debian package: $out/$name.deb"
echo "Tarball:        $out/$name.tar.gz"
