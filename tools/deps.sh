#!/bin/sh
# Installs what the build and the tests need, only when something is missing.
# Idempotent and non-interactive; runs as root on Debian 12.
set -e
here=$(cd "$(dirname "$0")" && pwd)
# Both Windows targets build everywhere; Wine's 32-bit side only where the
# machine runs 32-bit programs (some run 64-bit code only).
can32=""
"$here/can-run-i686" && can32=yes
pkgs="g++-mingw-w64-i686 gcc-mingw-w64-i686 mingw-w64-i686-dev binutils-mingw-w64-i686
      g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
      wine wine64 xvfb xauth xdotool x11vnc locales cmake make ninja-build googletest util-linux python3
      python3-cryptography python3-pil python3-numpy python3-skimage fonts-dejavu-core
      libz-mingw-w64-dev"
# Wine's 32-bit Direct3D runs on OpenGL: without the 32-bit Mesa drivers the
# i686 programs see no adapter.
[ -n "$can32" ] && pkgs="$pkgs wine32 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386"
# The native fuzz targets (make fuzz, and the short pass of make test) are
# built with clang's libFuzzer and sanitizers: 32-bit where they can run.
if [ "${1:-}" = fuzz ]; then
    pkgs="$pkgs clang libclang-rt-14-dev lld"
    # gcc-multilib gives the 32-bit builds the kernel's asm headers (errno.h).
    [ -n "$can32" ] && pkgs="$pkgs libc6-dev-i386 lib32stdc++-12-dev lib32gcc-12-dev gcc-multilib"
fi
# The native peer benchmarks compare with libraries that exist only as Linux
# packages: make test links them (bench-build), make bench-native also runs
# them (GDAL's viewshed is what bench/mapvis-gdal.sh measures the grid
# against; ImageMagick is one of the image-file peers).
case "${1:-}" in
    bench|bench-build)
        pkgs="$pkgs clang lld libsquish-dev libstb-dev libpixman-1-dev libicu-dev python3-pil libmeshoptimizer-dev libmpg123-dev librecast-dev libopenal-dev libssl-dev" ;;
esac
if [ "${1:-}" = bench ]; then
    pkgs="$pkgs gdal-bin bc imagemagick"
fi
# The image-file and decoder test fixtures (tools/gen-img-fixtures.py,
# tools/mp3fix) are written by outside tools; the generated files are
# committed, so make test needs none.
if [ "${1:-}" = fixtures ]; then
    pkgs="$pkgs imagemagick netpbm python3-pil lame mpg123"
fi
# `make run VNC=1` serves its display over VNC (x11vnc, also in the list
# above for the road test that runs it).
if [ "${1:-}" = vnc ]; then
    pkgs="$pkgs x11vnc"
fi
missing=""
for p in $pkgs; do
    case "$p" in
        wine32) q="wine32:i386" ;;
        *) q="$p" ;;
    esac
    if ! dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" != 0 ]; then
    echo "deps: missing packages:$missing (run as root to install them)" >&2
    exit 1
fi
echo "deps: installing$missing"
if [ -n "$can32" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends $missing
