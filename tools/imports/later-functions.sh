#!/usr/bin/env bash
# Writes the lists of functions that Windows added after a version, for check-imports.sh.
# Made at build time from the environment's MinGW-w64 headers and import libraries:
#   OUT/api-later-than-0501.txt  Windows functions that the headers declare for Windows 10
#       (_WIN32_WINNT and WINVER 0x0A00, NTDDI_VERSION 0x0A00000C) but not for Windows XP SP3
#       (0x0501, NTDDI_VERSION 0x05010300): the headers' own version guards, as the compiler
#       sees them (gcc -aux-info lists every function a translation unit declares).
#   OUT/api-later-than-0600.txt  the same against Windows Vista (0x0600, 0x06000000).
#   OUT/msvcrt-later-than-0501.txt  functions that MinGW's import library for Windows' own
#       msvcrt.dll (libmsvcrt-os.a) names and its import library for the Visual C++ 7.0
#       runtime (libmsvcr70.a) does not: XP's msvcrt.dll is the system's build of that
#       runtime, and the rest (the bounded _s forms among them) came with Vista's.
# To each API list come the functions of unguarded-later-functions.txt later than its floor:
# functions the headers declare with no version guard although Windows added them later.
# Usage: later-functions.sh OUT [TRIPLE]
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
out=$1
triple=${2:-i686-w64-mingw32}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The system's headers of every DLL the shipped binaries import, and of what they may come to.
cat > "$work/headers.c" <<'C'
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <commctrl.h>
#include <commdlg.h>
#include <mmsystem.h>
#include <objbase.h>
#include <oleauto.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <strmif.h>
#include <tlhelp32.h>
#include <avrt.h>
#include <propsys.h>
#include <mmdeviceapi.h>
#include <audioclient.h>
C

# Function names the headers declare at one Windows version, one a line, sorted.
declared_at() {
    local winnt=$1 ntddi=$2 list=$3
    "$triple-gcc" -fsyntax-only -x c -DWIN32_LEAN_AND_MEAN= -D_WIN32_WINNT="$winnt" -DWINVER="$winnt" \
        -DNTDDI_VERSION="$ntddi" -aux-info "$work/aux.txt" "$work/headers.c"
    # Each line: /* file:line:XX */ extern TYPE NAME (ARGUMENTS); the name is the identifier
    # before the first " (" that opens the argument list.
    sed -e 's|^/\*[^*]*\*/ ||' -e 's/ (.*//' -e 's/.*[ *]//' "$work/aux.txt" | grep -E '^[A-Za-z_][A-Za-z0-9_]*$' \
        | sort -u > "$list"
}

declared_at 0x0A00 0x0A00000C "$work/win10.txt"
for floor in 0501:0x05010300 0600:0x06000000; do
    version=${floor%%:*}
    declared_at "0x$version" "${floor#*:}" "$work/at-$version.txt"
    {
        comm -23 "$work/win10.txt" "$work/at-$version.txt"
        awk -v floor="$version" '!/^#/ && NF >= 2 && $2 > floor { print $1 }' "$here/unguarded-later-functions.txt"
    } | sort -u > "$out/api-later-than-$version.txt"
done

# Function names an import library brings from its DLL (the __imp_ symbols, without the
# 32-bit leading underscore and stdcall suffix).
imported_by() {
    "$triple-nm" -g --defined-only "/usr/$triple/lib/lib$1.a" 2>/dev/null \
        | sed -n -e 's/^.* I __imp__\{0,1\}//p' | sed -e 's/@[0-9]*$//' | sort -u
}
comm -23 <(imported_by msvcrt-os) <(imported_by msvcr70) > "$out/msvcrt-later-than-0501.txt"
