#!/usr/bin/env bash
# Runs inside a fresh Debian 13 tree (see make-env.sh): installs the packages, the Chinese
# locale, LAME's encoder DLL, the SoX resampler library and the Wine prefix.
set -euo pipefail
here=$(dirname "$0")
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends $(grep -v '^#' "$here/packages.txt")
apt-get clean
echo "zh_CN.UTF-8 UTF-8" > /etc/locale.gen
locale-gen
"$here/build-lame.sh"
"$here/build-soxr.sh"
wineboot -i
# Title bars use Tahoma (Wine's own, from fonts-wine), which has no Chinese and falls back on
# Windows' Chinese fonts: the Chinese font of the tree comes first among them.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma /t REG_MULTI_SZ \
    /d 'wqy-microhei.ttc,WenQuanYi Micro Hei\0SIMSUN.TTC,SimSun\0MSYH.TTC,Microsoft YaHei UI' /f
wineserver -w
