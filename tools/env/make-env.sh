#!/usr/bin/env bash
# Makes the Debian 13 build-and-test tree (Wine 10, MinGW-w64, CMake, googletest sources,
# PulseAudio, Xvfb, LAME) once, in the cache folder named by common.sh. Idempotent and safe
# to interrupt: the tree is built under a temporary name and renamed only when complete.
set -euo pipefail
source "$(dirname "$0")/common.sh"

[ -f "$ENV_DIR/.complete" ] && exit 0
mkdir -p "$ENV_CACHE"
exec 9>"$ENV_CACHE/.lock"
flock 9
[ -f "$ENV_DIR/.complete" ] && exit 0

if ! command -v debootstrap >/dev/null; then
    echo "Installing debootstrap on the host..." >&2
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi

partial="$ENV_DIR.partial"
rm -rf "$partial"
echo "Making the build environment in $ENV_DIR (a few minutes, once)..." >&2
debootstrap --variant=minbase "$ENV_SUITE" "$partial" "$ENV_MIRROR" > "$ENV_CACHE/debootstrap.log" 2>&1 \
    || { echo "debootstrap failed; see $ENV_CACHE/debootstrap.log" >&2; exit 1; }

cat > "$partial/etc/apt/sources.list" <<SOURCES
deb $ENV_MIRROR $ENV_SUITE main
deb-src $ENV_MIRROR $ENV_SUITE main
SOURCES
echo "zh_CN.UTF-8 UTF-8" > "$partial/etc/locale.gen"
mkdir -p "$partial/opt/tools"
cp "$ENV_TOOLS/build-lame.sh" "$ENV_TOOLS/Windef.h" "$partial/opt/tools/"

provision() {
    unshare --mount --pid --fork --kill-child bash "$ENV_TOOLS/enter.sh" "$partial" / bash -c "$1" \
        >> "$ENV_CACHE/provision.log" 2>&1 || { echo "$2 failed; see $ENV_CACHE/provision.log" >&2; exit 1; }
}
: > "$ENV_CACHE/provision.log"
provision "export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends $(tr '\n' ' ' < "$ENV_TOOLS/packages.txt")
    apt-get clean
    locale-gen" "Installing the packages"
provision "/opt/tools/build-lame.sh" "Building lame_enc.dll"
provision "wineboot -i && wineserver -w" "Making the Wine prefix"

touch "$partial/.complete"
mv "$partial" "$ENV_DIR"
# Trees made from other package lists are no longer used.
find "$ENV_CACHE" -maxdepth 1 -name 'env-*' ! -path "$ENV_DIR" -exec rm -rf {} +
echo "Build environment ready." >&2
