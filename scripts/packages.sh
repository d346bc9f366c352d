# Installs the Debian packages given as arguments that are not installed yet. Sourced by the other scripts.
tablets_install_missing() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building and running the program needs (the run command installs only these).
TABLETS_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libx11-dev libxft-dev libxrandr-dev
    libxinerama-dev libfontconfig-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libglu1-mesa
    libjpeg62-turbo-dev fonts-dejavu-core)
# What the tests and benchmarks need besides: their libraries, the compilers and tools they are built and
# run with, and what the package test builds and checks the Debian package with.
TABLETS_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev ccache clang libclang-rt-14-dev xvfb xauth
    xdotool openbox x11-utils x11-xserver-utils imagemagick desktop-file-utils dpkg-dev file lintian)
# What the Windows stage of the tests needs: the cross compilers (posix threads), GoogleTest's sources,
# Wine's 64-bit loader and the installer maker.
TABLETS_WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest wine64 nsis)
# What the web stage of the tests needs besides: the compilers of the page (Debian's emscripten, with its
# node modules), the browser the page's tests drive (headless, software WebGL 2) and the websocket library
# their DevTools client speaks through.
TABLETS_WEB_PACKAGES=(emscripten chromium-headless-shell python3-websockets)
