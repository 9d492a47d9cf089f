#!/usr/bin/env bash
# Cross-builds lame_enc.dll (LAME's DLL interface) from Debian's lame source package.
# Runs inside the environment tree while it is being made; the result is /opt/lame/lame_enc.dll.
set -euo pipefail
src=/opt/src
out=/opt/lame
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
# stream stays bit for bit what LAME makes. Every x86-64 processor has SSE2: MIN_ARCH_SSE tells
# LAME so, and it takes its SSE code paths (FFT and quantisation) instead of asking the CPU.
./configure -q --host=x86_64-w64-mingw32 --disable-shared --enable-static \
    --disable-frontend --disable-decoder CFLAGS="-O3" CPPFLAGS="-DMIN_ARCH_SSE" >/dev/null
make -s -j"$(nproc)" -C mpglib >/dev/null
make -s -j"$(nproc)" -C libmp3lame >/dev/null
x86_64-w64-mingw32-gcc -O2 -shared -DHAVE_CONFIG_H -I. -Iinclude -Ilibmp3lame -I"$src/shim" \
    -Wno-attributes -o "$out/lame_enc.dll" Dll/BladeMP3EncDLL.c Dll/BladeMP3EncDLL.def \
    libmp3lame/.libs/libmp3lame.a -static-libgcc -Wl,--enable-stdcall-fixup

# The DLL interface is a packed 331-byte configuration record; make sure the compiler agreed.
cat > "$src/size.c" <<'C'
#include <windows.h>
#include "BladeMP3EncDLL.h"
char check[sizeof(BE_CONFIG) == 331 ? 1 : -1];
C
x86_64-w64-mingw32-gcc -c -I"$src/shim" -IDll -Wno-attributes -o /dev/null "$src/size.c"
x86_64-w64-mingw32-objdump -p "$out/lame_enc.dll" > "$src/exports.txt"
grep -q beWriteInfoTag "$src/exports.txt"
