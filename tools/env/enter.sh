#!/usr/bin/env bash
# Runs as process 1 of fresh mount and PID namespaces (see in-env.sh and make-env.sh):
# mounts what the tree needs, runs the command chrooted, and returns its status. When this
# script ends, the kernel ends every process left in the namespace (wineserver, PulseAudio,
# Xvfb) and the private mounts disappear with it.
set -euo pipefail
root=$1; shift
workdir=$1; shift

mount --make-rprivate /
# Loopback only, for tests of sockets on 127.0.0.1.
[ -n "${ENV_PRIVATE_NET:-}" ] && ip link set lo up
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
mount -t tmpfs tmpfs "$root/tmp"
# Every run gets its own copy-on-write view of the Wine prefix, so runs side by side never
# share a wineserver's registry and each starts from the prefix as it was made.
if [ -f "$root/opt/wineprefix/system.reg" ]; then
    mkdir -p "$root/opt/prefix-layer"
    mount -t tmpfs tmpfs "$root/opt/prefix-layer"
    mkdir "$root/opt/prefix-layer/upper" "$root/opt/prefix-layer/work"
    mount -t overlay overlay -o "lowerdir=$root/opt/wineprefix,upperdir=$root/opt/prefix-layer/upper,workdir=$root/opt/prefix-layer/work" "$root/opt/wineprefix"
fi
for dir in ${ENV_BIND_DIRS:-}; do
    mkdir -p "$root$dir"
    mount --bind "$dir" "$root$dir"
done

# Not exec'd: this shell stays process 1, so the command runs with ordinary signal handling.
chroot "$root" /usr/bin/env -i \
    HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin \
    TERM="${TERM:-dumb}" LANG=zh_CN.UTF-8 CI="${CI:-}" \
    WINEDEBUG="${WINEDEBUG:--all}" WINEPREFIX=/opt/wineprefix WINEARCH=win64 \
    XDG_RUNTIME_DIR=/tmp/runtime \
    bash -c 'mkdir -p -m 700 "$XDG_RUNTIME_DIR" && cd "$0" && exec "$@"' "$workdir" "$@"
