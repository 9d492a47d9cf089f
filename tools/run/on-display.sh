#!/usr/bin/env bash
# Runs inside the environment: starts Larkdeck.exe on the display named by DISPLAY and waits
# until it is closed. Sound goes through the PulseAudio server named by LARKDECK_PULSE_SERVER
# when it answers, else through the environment's own server with its test devices.
set -euo pipefail
bin=$1
if [ -n "${LARKDECK_PULSE_SERVER:-}" ] &&
    PULSE_SERVER=$LARKDECK_PULSE_SERVER PULSE_COOKIE=${LARKDECK_PULSE_COOKIE:-} pactl info >/dev/null 2>&1; then
    export PULSE_SERVER=$LARKDECK_PULSE_SERVER
    [ -n "${LARKDECK_PULSE_COOKIE:-}" ] && export PULSE_COOKIE=$LARKDECK_PULSE_COOKIE
    echo "Sound: this machine's PulseAudio server"
else
    LARKDECK_SOUND_ONLY=1 "$(dirname "$0")/../env/services.sh" >/dev/null
    echo "Sound: no PulseAudio server answers on this machine; the environment's test devices"
fi
cd "$bin"
# The loopback source "virtual-audio-capturer" is listed among the capture devices first, as
# an installer would list it.
wine regsvr32 /s LarkLoopback.dll
echo "Larkdeck is open on display $DISPLAY; close its window to end."
exec wine Larkdeck.exe
