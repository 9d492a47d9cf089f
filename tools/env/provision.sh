#!/usr/bin/env bash
# Runs inside a fresh Debian 13 tree (see make-env.sh): installs the packages, the Chinese
# locale, LAME's encoder DLL, the SoX resampler library and the Wine prefix.
set -euo pipefail
here=$(dirname "$0")
export DEBIAN_FRONTEND=noninteractive
# The shipped build is 32-bit: Wine runs it with its i386 half and that half's own libraries
# (sound, fonts, drawing, GStreamer), which come from the i386 architecture.
dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends $(grep -v '^#' "$here/packages.txt")
apt-get clean
echo "zh_CN.UTF-8 UTF-8" > /etc/locale.gen
locale-gen
# Both for the shipped 32-bit build and for a 64-bit build of the same tree.
for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
    "$here/build-lame.sh" "$triple"
    "$here/build-soxr.sh" "$triple"
done
# Made after wine32 is installed: an earlier prefix cannot start 32-bit programs.
wineboot -i
# Title bars use Tahoma (Wine's own, from fonts-wine), which has no Chinese and falls back on
# Windows' Chinese fonts: the Chinese font of the tree comes first among them. (32-bit programs
# read the same key: Wine links their view of it to this one.)
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma /t REG_MULTI_SZ \
    /d 'wqy-microhei.ttc,WenQuanYi Micro Hei\0SIMSUN.TTC,SimSun\0MSYH.TTC,Microsoft YaHei UI' /f
wineserver -w
