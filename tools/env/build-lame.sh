#!/usr/bin/env bash
# Cross-builds lame_enc.dll (LAME's DLL interface) from Debian's lame source package for one
# MinGW target (i686-w64-mingw32 or x86_64-w64-mingw32). Runs inside the environment tree while
# it is being made; the result is /opt/lame/ARCH/lame_enc.dll (ARCH: i686 or x86_64).
set -euo pipefail
triple=$1
arch=${triple%%-*}
src=/opt/src/lame-$arch
out=/opt/lame/$arch
rm -rf "$src" "$out"
mkdir -p "$src/shim" "$out"
cp "$(dirname "$0")/Windef.h" "$src/shim/Windef.h"
cd "$src"
apt-get source -qq lame >/dev/null 2>&1
cd lame-*/
# GCC ignores the header's packed attribute (it sits on a pointer typedef), which would leave
# BE_CONFIG unpacked; use the pragma the header already has for other compilers.
sed -i -e 's/^#ifdef __GNUC__$/#if 0/' -e 's/^#ifndef __GNUC__$/#if 1/' Dll/BladeMP3EncDLL.h
# LAME's configure cannot read the cross compiler's version ("14-posix") and then builds without
# any optimisation. Optimise as its own build does for GCC, but without -ffast-math, so the
# stream stays bit for bit what LAME makes.
# Every x86-64 processor has SSE2: MIN_ARCH_SSE tells LAME so, and it takes its SSE code paths
# (FFT and quantisation) instead of asking the CPU. A 32-bit processor may lack SSE (Pentium II,
# the first Athlons): there LAME's own assembler routines ask the CPU at run time and take their
# MMX, 3DNow! or SSE paths only where it has them.
case $arch in
    x86_64) cpu_options=(CPPFLAGS="-DMIN_ARCH_SSE") ;;
    i686) cpu_options=(--enable-nasm) ;;
esac
./configure -q --host="$triple" --disable-shared --enable-static \
    --disable-frontend --disable-decoder CFLAGS="-O3" "${cpu_options[@]}" >/dev/null
make -s -j"$(nproc)" -C mpglib >/dev/null
make -s -j"$(nproc)" -C libmp3lame >/dev/null
"$triple-gcc" -O2 -shared -DHAVE_CONFIG_H -I. -Iinclude -Ilibmp3lame -I"$src/shim" \
    -Wno-attributes -o "$out/lame_enc.dll" Dll/BladeMP3EncDLL.c Dll/BladeMP3EncDLL.def \
    libmp3lame/.libs/libmp3lame.a -static-libgcc -Wl,--enable-stdcall-fixup

# The DLL interface is a packed 331-byte configuration record; make sure the compiler agreed.
cat > "$src/size.c" <<'C'
#include <windows.h>
#include "BladeMP3EncDLL.h"
char check[sizeof(BE_CONFIG) == 331 ? 1 : -1];
C
"$triple-gcc" -c -I"$src/shim" -IDll -Wno-attributes -o /dev/null "$src/size.c"
"$triple-objdump" -p "$out/lame_enc.dll" > "$src/exports.txt"
grep -q ' beWriteInfoTag$' "$src/exports.txt"
if [ "$arch" = i686 ]; then
    grep -q '^#define HAVE_NASM 1' config.h
fi
