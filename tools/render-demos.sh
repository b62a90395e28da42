#!/usr/bin/env bash
# Renders the built-in demo phrase with a few factory presets into OUT_DIR and says where they are.
# Usage: tools/render-demos.sh OUT_DIR [PATH_TO_TAVREL_RENDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
    echo "Usage: $0 OUT_DIR [PATH_TO_TAVREL_RENDER]" >&2
    exit 2
fi
out="$1"
tool="${2:-}"
if [ -z "$tool" ]; then
    for candidate in "$root/build/tools/tavrel-render" "$root"/build*/tools/tavrel-render; do
        if [ -x "$candidate" ]; then tool="$candidate"; break; fi
    done
fi
if [ -z "$tool" ] || [ ! -x "$tool" ]; then
    echo "render-demos: tavrel-render not found; build it first (tools/build.sh) or pass its path" >&2
    exit 1
fi

mkdir -p "$out"
out="$(cd "$out" && pwd)"

# A handful of contrasting factory sounds; names that are not in this build's preset list are
# skipped. The list gives INDEX, NAME and CATEGORY a line (the user's own presets come last, as
# "user", and are left out here).
wanted=("Init")
while IFS=$'\t' read -r index name _category; do
    case "$index" in
        1|12|30|47|63|80|99|121|140) wanted+=("$name") ;;
    esac
done < <("$tool" --list-presets)

rendered=0
for name in "${wanted[@]}"; do
    file="$out/$(printf '%s' "$name" | tr -c 'A-Za-z0-9_.-' '-' | sed 's/-*$//').wav"
    if "$tool" --preset "$name" --no-progress -o "$file"; then
        rendered=$((rendered + 1))
    else
        echo "render-demos: could not render preset \"$name\"" >&2
    fi
done

if [ "$rendered" -eq 0 ]; then
    echo "render-demos: nothing was rendered" >&2
    exit 1
fi
echo "Demo renders ($rendered presets) are in: $out"
