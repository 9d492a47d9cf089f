#!/usr/bin/env bash
# Runs as process 1 of fresh mount and PID namespaces (see in-env.sh and make-env.sh):
# mounts what the tree needs, runs the command chrooted, and returns its status. When this
# script ends, the kernel ends every process left in the namespace (wineserver, PulseAudio,
# Xvfb) and the private mounts disappear with it.
set -euo pipefail
root=$1; shift
workdir=$1; shift

mount --make-rprivate /
# Loopback only, for tests of sockets on 127.0.0.1. The machine's own name resolves there
# too, as on a configured host, to a loopback address that the tests are told
# (LARKDECK_HOST_ADDRESS): the tree's /etc gets a private layer with a hosts file for this
# run, and the tree itself stays as it was made.
host_address=
if [ -n "${ENV_PRIVATE_NET:-}" ]; then
    ip link set lo up
    host_address=127.0.1.1
    names=$(uname -n)
    [ "${names%%.*}" != "$names" ] && names="$names ${names%%.*}"
    mkdir -p "$root/opt/etc-layer"
    mount -t tmpfs tmpfs "$root/opt/etc-layer"
    mkdir "$root/opt/etc-layer/upper" "$root/opt/etc-layer/work"
    mount -t overlay overlay -o "lowerdir=$root/etc,upperdir=$root/opt/etc-layer/upper,workdir=$root/opt/etc-layer/work" "$root/etc"
    printf '127.0.0.1 localhost\n%s %s\n' "$host_address" "$names" > "$root/etc/hosts"
fi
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
    XDG_RUNTIME_DIR=/tmp/runtime LARKDECK_HOST_ADDRESS="$host_address" \
    bash -c 'mkdir -p -m 700 "$XDG_RUNTIME_DIR" && cd "$0" && exec "$@"' "$workdir" "$@"
