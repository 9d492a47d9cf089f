#!/usr/bin/env bash
# Runs a Windows program under Wine with the test components up (see services.sh).
# The build uses it to run every test binary.
set -euo pipefail
services=$("$(dirname "$0")/services.sh")
eval "$services"
exec wine "$@"
