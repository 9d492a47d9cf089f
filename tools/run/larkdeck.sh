#!/usr/bin/env bash
# `make run`: starts the built Larkdeck.exe under the environment's Wine.
#
# With a display (DISPLAY set, a local X server) the program opens there and plays and records
# through this machine's PulseAudio server when one answers, else through the environment's
# test devices; the command ends when the program is closed. Without a display the program runs
# on the environment's virtual display with its test devices, records five seconds, a
# screenshot of it recording is kept, and it is closed again (tools/run/headless.sh).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
bin=$repo/build/bin
in_env=$repo/tools/env/in-env.sh

if [ -z "${DISPLAY:-}" ]; then
    exec "$in_env" bash "$repo/tools/run/headless.sh" "$bin" "$repo/build/artifacts/larkdeck-recording.png"
fi

# The environment runs in namespaces of its own: the display's socket folder is bound into it,
# and the credentials it needs are copied where it sees them.
run=$repo/build/run
mkdir -p "$run"
binds=/tmp/.X11-unix
vars=(DISPLAY="$DISPLAY")
xauth_file=${XAUTHORITY:-$HOME/.Xauthority}
if [ -f "$xauth_file" ]; then
    cp "$xauth_file" "$run/xauthority"
    vars+=(XAUTHORITY="$run/xauthority")
fi

pulse_socket=
case "${PULSE_SERVER:-}" in
    unix:*) pulse_socket=${PULSE_SERVER#unix:} ;;
    /*) pulse_socket=$PULSE_SERVER ;;
    "") pulse_socket=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native ;;
esac
if [ -n "$pulse_socket" ] && [ -S "$pulse_socket" ]; then
    binds="$binds $(dirname "$pulse_socket")"
    vars+=(LARKDECK_PULSE_SERVER="unix:$pulse_socket")
    for cookie in "${PULSE_COOKIE:-}" "$HOME/.config/pulse/cookie" "$HOME/.pulse-cookie"; do
        if [ -n "$cookie" ] && [ -f "$cookie" ]; then
            cp "$cookie" "$run/pulse-cookie"
            vars+=(LARKDECK_PULSE_COOKIE="$run/pulse-cookie")
            break
        fi
    done
fi

LARKDECK_EXTRA_BINDS="$binds" exec "$in_env" env "${vars[@]}" bash "$repo/tools/run/on-display.sh" "$bin"
