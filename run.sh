#!/usr/bin/env bash
# Builds Vistaloom and runs it: ./run.sh opens the layout dialog on the
# bundled sample (views of a drawn scene made by build/vistaloom-sample),
# ./run.sh PHOTO... on your own photos. Without a display the run is
# unattended: the photos are placed automatically, and the panorama and a
# picture of the window are written to out/.
set -euo pipefail
cd "$(dirname "$0")"
source .ci/common.sh

vistaloom_install_packages
vistaloom_build build >/dev/null

program=build/vistaloom
sample_dir=build/sample

photos=("$@")
if [ ${#photos[@]} -eq 0 ]; then
    if [ ! -f "$sample_dir/placements.txt" ]; then
        build/vistaloom-sample "$sample_dir"
    fi
    photos=("$sample_dir"/view-*.jpg)
fi

"$program" --version
mkdir -p out
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    "$program" --auto -o out/sample-panorama.png --screenshot out/sample-window.png --result out/sample-result.txt \
        "${photos[@]}"
    echo "run.sh: wrote out/sample-panorama.png (the panorama), out/sample-window.png (the window)" \
        "and out/sample-result.txt (the placements)" >&2
else
    "$program" -o out/panorama.png "${photos[@]}" && echo "run.sh: wrote out/panorama.png" >&2
fi
