# Shared set-up of ./test.sh, ./run.sh and .ci/run: sourced, not run.

# Debian packages the build and the tests need (help2man writes the manual
# page; dpkg-dev and file let cpack compute the package's dependencies;
# desktop-file-utils checks the menu entry; Ceres solves the global
# adjustment). The plug-in's feature stage links OpenCV's core, imgproc,
# flann, features2d and calib3d modules: their -dev packages bring the
# headers and libraries (and pull in what they need themselves), without the
# whole of libopencv-dev.
VISTALOOM_PACKAGES=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
    libbenchmark-dev qt6-base-dev qt6-image-formats-plugins libfftw3-dev libzip-dev libgl-dev
    libpng-dev libjpeg-dev libtiff-dev help2man dpkg-dev file desktop-file-utils libeigen3-dev libceres-dev
    libopencv-core-dev libopencv-imgproc-dev libopencv-flann-dev libopencv-features2d-dev
    libopencv-calib3d-dev)

# What the checks of .ci/run over the sources need on top.
VISTALOOM_CHECK_PACKAGES=(clang-format)

# What the fuzzing pass of .ci/run needs on top.
VISTALOOM_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# vistaloom_install_packages [PACKAGE...]: installs the packages (default:
# VISTALOOM_PACKAGES) that dpkg does not list as installed (nothing to do on
# a second run).
vistaloom_install_packages() {
    local wanted=("$@")
    [ ${#wanted[@]} -eq 0 ] && wanted=("${VISTALOOM_PACKAGES[@]}")
    local missing=()
    local package
    for package in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

# vistaloom_build DIR [CMAKE ARGS...]: configures DIR once (Ninja) and builds everything in it.
vistaloom_build() {
    local dir="$1"
    shift
    if [ ! -f "$dir/build.ninja" ] || [ $# -gt 0 ]; then
        cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    fi
    cmake --build "$dir" -j "$(nproc)"
}
