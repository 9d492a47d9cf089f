#!/usr/bin/env bash
# Makes the Debian 13 build-and-test tree (Wine 10, MinGW-w64, CMake, googletest sources,
# PulseAudio, Xvfb, LAME) once, in the cache folder named by common.sh. Idempotent and safe
# to interrupt: the tree is built under a temporary name and renamed only when complete.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# One maker at a time: runs started side by side must not both run apt or debootstrap.
mkdir -p "$ENV_CACHE"
exec 9>"$ENV_CACHE/.lock"
flock 9

# Host tools: debootstrap makes the tree, ip brings up loopback in each run's namespace.
host_packages=""
command -v debootstrap >/dev/null || host_packages="$host_packages debootstrap"
command -v ip >/dev/null || host_packages="$host_packages iproute2"
if [ -n "$host_packages" ]; then
    echo "Installing on the host:$host_packages" >&2
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $host_packages >/dev/null
fi

[ -f "$ENV_DIR/.complete" ] && exit 0

partial="$ENV_DIR.partial"
rm -rf "$partial"
echo "Making the build environment in $ENV_DIR (a few minutes, once)..." >&2
debootstrap --variant=minbase "$ENV_SUITE" "$partial" "$ENV_MIRROR" > "$ENV_CACHE/debootstrap.log" 2>&1 \
    || { echo "debootstrap failed; see $ENV_CACHE/debootstrap.log" >&2; exit 1; }

cat > "$partial/etc/apt/sources.list" <<SOURCES
deb $ENV_MIRROR $ENV_SUITE main
deb-src $ENV_MIRROR $ENV_SUITE main
SOURCES
mkdir -p "$partial/opt/tools"
cp "${ENV_INPUTS[@]}" "$partial/opt/tools/"
unshare --mount --pid --fork --kill-child bash "$ENV_TOOLS/enter.sh" "$partial" / /opt/tools/provision.sh \
    > "$ENV_CACHE/provision.log" 2>&1 \
    || { echo "Provisioning failed; see $ENV_CACHE/provision.log" >&2; exit 1; }

touch "$partial/.complete"
mv "$partial" "$ENV_DIR"
# Trees made from other inputs and unused for two days go; a run still using one keeps it.
find "$ENV_CACHE" -maxdepth 1 -name 'env-*' ! -path "$ENV_DIR" -mtime +2 -exec rm -rf {} +
echo "Build environment ready." >&2
