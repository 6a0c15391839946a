#!/usr/bin/env bash
# Builds Vistaloom into build/ and runs every test (labels unit, gui and e2e).
# Installs the Debian packages the build needs when they are missing.
# Arguments are passed to ctest (for example -L unit or -R Descriptor).
# VISTALOOM_CMAKE_ARGS adds configure arguments (CI sets -DVISTALOOM_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")"
source .ci/common.sh

vistaloom_install_packages
# shellcheck disable=SC2086
vistaloom_build build ${VISTALOOM_CMAKE_ARGS:-}

# Tests that open dialogs run without a display.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
