#!/usr/bin/env bash
# Runs one command inside the build-and-test environment, in the current folder, with the
# repository and ../shared bound at their own paths. Makes the environment first if needed.
# Nothing the command mounts or starts outlives it, and it reaches no network but loopback.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$ENV_TOOLS/make-env.sh"
touch "$ENV_DIR"  # marks the tree as in use; unused trees are cleaned up

binds="$REPO_ROOT"
[ -d "$REPO_ROOT/../shared" ] && binds="$binds $(cd "$REPO_ROOT/../shared" && pwd)"
# Folders of this machine that a command needs too (the display's socket folder, say).
binds="$binds ${LARKDECK_EXTRA_BINDS:-}"
# A network namespace of its own too: X11 displays listen on abstract sockets, which are
# per network namespace, so runs side by side each have their own display :77.
ENV_BIND_DIRS="$binds" ENV_PRIVATE_NET=1 exec unshare --mount --pid --net --fork --kill-child \
    bash "$ENV_TOOLS/enter.sh" "$ENV_DIR" "$PWD" "$@"
