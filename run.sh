#!/usr/bin/env bash
# Builds Vistaloom and runs it: ./run.sh opens the layout dialog on the bundled
# sample photos, ./run.sh PHOTOS... on your own photos. Without a display the
# run is unattended: the photos are placed automatically and the composite and
# a picture of the window are written to out/.
set -euo pipefail
cd "$(dirname "$0")"
source .ci/common.sh

vistaloom_install_packages
vistaloom_build build >/dev/null

program=build/host/app/vistaloom
sample_dir=../shared/data/photos/hill

photos=("$@")
if [ ${#photos[@]} -eq 0 ]; then
    if [ ! -d "$sample_dir" ]; then
        echo "run.sh: the sample photos ($sample_dir) are missing; name your photos: ./run.sh PHOTO..." >&2
        exit 2
    fi
    photos=("$sample_dir"/*.JPG)
fi

"$program" --version
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    mkdir -p out
    "$program" --auto -o out/sample-panorama.png --screenshot out/sample-window.png "${photos[@]}"
    echo "run.sh: wrote out/sample-panorama.png and out/sample-window.png" >&2
else
    "$program" "${photos[@]}"
fi
