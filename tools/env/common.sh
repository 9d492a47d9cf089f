# Shared settings of the environment scripts; sourced, not run.
# The environment is a Debian 13 tree kept outside the repository, in a cache folder
# named by a hash of everything that decides its contents.

ENV_TOOLS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_ROOT=$(cd "$ENV_TOOLS/../.." && pwd)
ENV_CACHE=${LARKDECK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/larkdeck}
ENV_SUITE=trixie
ENV_MIRROR=${LARKDECK_MIRROR:-http://deb.debian.org/debian}

# Everything that decides what the tree holds; a change to any of them makes a new tree.
ENV_INPUTS=("$ENV_TOOLS/packages.txt" "$ENV_TOOLS/provision.sh" "$ENV_TOOLS/build-lame.sh" "$ENV_TOOLS/build-soxr.sh"
            "$ENV_TOOLS/Windef.h")

env_hash() {
    cat "${ENV_INPUTS[@]}" | sha256sum | cut -c1-16
}

ENV_DIR="$ENV_CACHE/env-$ENV_SUITE-$(env_hash)"
