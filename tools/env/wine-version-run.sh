#!/usr/bin/env bash
# Runs a Windows program under Wine (see wine-run.sh) with Wine reporting one Windows version
# to it alone: VERSION is Wine's name for it (winxp, vista, win7...), set for the program's
# file name in the run's prefix.
# Usage: wine-version-run.sh VERSION PROGRAM [ARGUMENTS...]
set -euo pipefail
version=$1
program=$2
shift 2
services=$("$(dirname "$0")/services.sh")
eval "$services"
wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$(basename "$program")" /v Version /d "$version" /f >/dev/null
exec wine "$program" "$@"
