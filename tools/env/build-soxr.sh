#!/usr/bin/env bash
# Cross-builds the SoX resampler library (libsoxr) from Debian's libsoxr source package as a
# static MinGW library for one MinGW target (i686-w64-mingw32 or x86_64-w64-mingw32), for the
# loopback source to link into its DLL. Runs inside the environment tree while it is being made
# (or, given a folder holding the unpacked source, anywhere the cross compiler is); the result is
# /opt/soxr/ARCH (ARCH: i686 or x86_64) with include/soxr.h and lib/libsoxr.a.
set -euo pipefail
triple=$1
arch=${triple%%-*}
out=${SOXR_PREFIX:-/opt/soxr/$arch}
if [ $# -ge 2 ]; then
    source_dir=$(cd "$2" && pwd)
else
    src=/opt/src-soxr
    rm -rf "$src"
    mkdir -p "$src"
    cd "$src"
    apt-get source -qq libsoxr >/dev/null 2>&1
    source_dir=$(cd "$src"/libsoxr-*/ && pwd)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
# Only the constant-rate engines (single- and double-precision; the SSE one is taken only where
# the processor has SSE) and the built-in FFT; no threads (the DLL converts one stream on one
# thread), no extra interfaces, no tests.
cmake -S "$source_dir" -B "$work" -Wno-dev \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=$arch \
    -DCMAKE_C_COMPILER=$triple-gcc-posix -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF \
    -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DWITH_DEV_TRACE=OFF \
    -DWITH_VR32=OFF -DWITH_AVFFT=OFF >"$work/configure.log" \
    || { cat "$work/configure.log"; exit 1; }
cmake --build "$work" -j"$(nproc)" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
mkdir -p "$out/include" "$out/lib"
cp "$source_dir/src/soxr.h" "$out/include/"
cp "$work/src/libsoxr.a" "$out/lib/"
cp "$source_dir/LICENCE" "$source_dir/COPYING.LGPL" "$out/"
"$triple-nm" "$out/lib/libsoxr.a" > "$work/symbols.txt"
# 32-bit C names carry a leading underscore.
grep -Eq ' T _?soxr_process$' "$work/symbols.txt"
