#!/usr/bin/env bash
# Installs what building and testing Lumora needs on Debian 12, then cross-builds
# libjpeg-turbo and libtiff for 32-bit Windows into a cache folder outside the
# source tree (reused when the same versions are already there).
set -euo pipefail

CACHE="${LUMORA_CACHE:-$HOME/.cache/lumora-deps}"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

# fonts-wine: Wine's Tahoma and the Marlett glyphs of the caption buttons (a
# recommendation of wine, which --no-install-recommends leaves out).
need_pkgs=(mingw-w64 wine wine64 wine32:i386 fonts-wine xvfb xauth cmake make googletest
           libz-mingw-w64-dev nasm imagemagick libjpeg-turbo-progs libtiff-tools
           dpkg-dev xz-utils bzip2 ca-certificates x11-utils g++)
# Printing: Wine's 32-bit spooler loads the i386 CUPS client library at run time
# (without it a 32-bit program sees no printer at all); cups and the PDF printer
# give tools/start.sh a printer; ghostscript and poppler render what the print
# tests spool (PostScript from the tests' file printer, PDF from the PDF printer).
need_pkgs+=(libcups2:i386 cups cups-client printer-driver-cups-pdf ghostscript poppler-utils)

missing=()
for p in "${need_pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

enable_sources() {
  local f=/etc/apt/sources.list.d/debian.sources
  if [ -f "$f" ] && ! grep -q '^Types:.*deb-src' "$f"; then
    $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
    return 0
  fi
  if [ -f /etc/apt/sources.list ] && ! grep -q '^deb-src' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee -a /etc/apt/sources.list >/dev/null
  fi
}

JPEG_VER=2.1.5
TIFF_VER=4.5.0
JPEG_DIR="$CACHE/libjpeg-turbo-$JPEG_VER"
TIFF_DIR="$CACHE/libtiff-$TIFF_VER"
have_libs=0
[ -f "$JPEG_DIR/lib/libjpeg.a" ] && [ -f "$TIFF_DIR/lib/libtiff.a" ] && have_libs=1

if [ "${#missing[@]}" -gt 0 ] || [ "$have_libs" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -q i386; then
    $SUDO dpkg --add-architecture i386
  fi
  enable_sources
  $SUDO apt-get update -q
  if [ "${#missing[@]}" -gt 0 ]; then
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
fi

mkdir -p "$CACHE"
TC="$CACHE/mingw32-toolchain.cmake"
cat > "$TC" <<TCEOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
TCEOF

fetch_src() {  # $1 source package, $2 file pattern; prints the tarball path
  local pkg="$1" pat="$2" dl="$CACHE/src"
  mkdir -p "$dl"
  if ! ls "$dl"/$pat >/dev/null 2>&1; then
    # The .dsc of a security update is sometimes not served; the orig tarball is enough.
    (cd "$dl" && apt-get source --download-only "$pkg" >/dev/null 2>&1) || true
  fi
  ls "$dl"/$pat 2>/dev/null | head -n 1
}

if [ ! -f "$JPEG_DIR/lib/libjpeg.a" ]; then
  tarball=$(fetch_src libjpeg-turbo "libjpeg-turbo_${JPEG_VER}*.orig.tar.*")
  [ -n "$tarball" ] || { echo "libjpeg-turbo source not found" >&2; exit 1; }
  work=$(mktemp -d)
  tar -xf "$tarball" -C "$work"
  srcdir=$(find "$work" -maxdepth 1 -mindepth 1 -type d | head -n 1)
  simd=ON; command -v nasm >/dev/null || simd=OFF
  cmake -S "$srcdir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release \
        -DENABLE_SHARED=OFF -DWITH_SIMD=$simd -DWITH_TURBOJPEG=ON -DCMAKE_INSTALL_PREFIX="$JPEG_DIR" \
        -DCMAKE_INSTALL_LIBDIR="$JPEG_DIR/lib" -DCMAKE_INSTALL_INCLUDEDIR="$JPEG_DIR/include" >/dev/null
  cmake --build "$work/build" -j"$(nproc)" >/dev/null
  cmake --install "$work/build" >/dev/null
  rm -rf "$work"
fi

if [ ! -f "$TIFF_DIR/lib/libtiff.a" ]; then
  tarball=$(fetch_src tiff "tiff_${TIFF_VER}*.orig.tar.*")
  [ -n "$tarball" ] || { echo "libtiff source not found" >&2; exit 1; }
  work=$(mktemp -d)
  tar -xf "$tarball" -C "$work"
  srcdir=$(find "$work" -maxdepth 1 -mindepth 1 -type d | head -n 1)
  cmake -S "$srcdir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-docs=OFF -Dtiff-contrib=OFF \
        -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF -Dcxx=OFF \
        -DJPEG_INCLUDE_DIR="$JPEG_DIR/include" -DJPEG_LIBRARY="$JPEG_DIR/lib/libjpeg.a" \
        -DZLIB_LIBRARY=/usr/i686-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/i686-w64-mingw32/include \
        -DCMAKE_INSTALL_PREFIX="$TIFF_DIR" -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
  cmake --build "$work/build" -j"$(nproc)" >/dev/null
  cmake --install "$work/build" >/dev/null
  rm -rf "$work"
fi

echo "dependencies ready in $CACHE"
