#!/usr/bin/env bash
# Runs one command inside the build-and-test environment, in the current folder, with the
# repository and ../shared bound at their own paths. Makes the environment first if needed.
# Nothing the command mounts or starts outlives it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$ENV_TOOLS/make-env.sh"

binds="$REPO_ROOT"
[ -d "$REPO_ROOT/../shared" ] && binds="$binds $(cd "$REPO_ROOT/../shared" && pwd)"
ENV_BIND_DIRS="$binds" exec unshare --mount --pid --fork --kill-child \
    bash "$ENV_TOOLS/enter.sh" "$ENV_DIR" "$PWD" "$@"
