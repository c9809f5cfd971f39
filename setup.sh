#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for Framorix: installs what is missing, builds, then either
# starts the program (./setup.sh run), runs every test (./setup.sh test) or builds the Debian
# package (./setup.sh package).
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-run}
# What building and running need.
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins
          libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libzimg-dev
          libjpeg62-turbo-dev libdeflate-dev fonts-dejavu-core fonts-liberation2)
case "$mode" in
  test)
    packages+=(ccache libgtest-dev clang-14 libclang-rt-14-dev
               xvfb xauth xdotool x11-utils x11-apps imagemagick ffmpeg pulseaudio pulseaudio-utils
               desktop-file-utils appstream man-db dpkg-dev file)
    ;;
  package)
    packages+=(dpkg-dev file lintian)
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

jobs=$(nproc)
build() {  # build <dir> [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

case "$mode" in
  run)
    build build -DFRAMORIX_TESTS=OFF
    exec ./build/framorix
    ;;
  test)
    build build -DFRAMORIX_TESTS=ON
    ctest --test-dir build --output-on-failure -j "$jobs"
    # Second pass under AddressSanitizer and UndefinedBehaviorSanitizer; clang also builds the fuzzer.
    CC=clang-14 CXX=clang++-14 build build-asan -DFRAMORIX_SANITIZE=ON -DFRAMORIX_TESTS=ON
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
    # Third pass under ThreadSanitizer: the device, sound and reader tests, with our threads and
    # the libraries' (tests/tsan.supp says which reports of the libraries are left out, and why).
    CC=clang-14 CXX=clang++-14 build build-tsan -DFRAMORIX_TSAN=ON -DFRAMORIX_TESTS=ON
    ctest --test-dir build-tsan --output-on-failure -j "$jobs"
    ;;
  package)
    # Release, with all of Debian's hardening flags.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    build build-package -DCMAKE_BUILD_TYPE=Release -DFRAMORIX_TESTS=OFF \
      -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
    rm -f build-package/framorix_*.deb
    (cd build-package && cpack -G DEB)
    deb=$(ls build-package/framorix_*_*.deb)
    lintian --fail-on error "$deb"
    echo "Debian package: $deb"
    ;;
  *)
    echo "usage: $0 [run|test|package]" >&2
    exit 2
    ;;
esac
