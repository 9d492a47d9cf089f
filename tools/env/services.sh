#!/usr/bin/env bash
# Starts, once per environment run, the components that tests of sound and windows need:
# a PulseAudio server with known test devices, and an Xvfb display. Safe to call from many
# tests at once; later calls only wait for the first. Prints the variables to export.
#
# Test devices:
#   "LarkMic"      null sink with a 440 Hz tone playing into it; its monitor,
#                  "Monitor of LarkMic", is the microphone (default source).
#   "LarkSpeakers" null sink that is the default output; its monitor carries what is played.
# Both sinks render in 50 ms blocks (norewinds=1): by default a null sink renders blocks of up
# to 2 s and does not wake early for a stream that asks for low latency, so a capture or
# loopback stream that starts mid-block would get nothing for up to 2 s.
#
# LARKDECK_SOUND_ONLY=1 starts PulseAudio alone, for a program shown on another display.
set -euo pipefail
state=/tmp/larkdeck-services
exec 9>"$state.lock"
flock 9
if [ ! -f "$state.ready" ]; then
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    # Started detached from our output, so callers that wait for it (ctest) do not hang.
    if [ -z "${LARKDECK_SOUND_ONLY:-}" ]; then
        Xvfb :77 -screen 0 1280x1024x24 -nolisten tcp </dev/null >/tmp/xvfb.log 2>&1 9>&- &
    else
        : >/tmp/xvfb.log
    fi
    display_up() { [ -n "${LARKDECK_SOUND_ONLY:-}" ] || [ -e /tmp/.X11-unix/X77 ]; }
    pulseaudio --daemonize=yes --exit-idle-time=-1 -n --log-target=file:/tmp/pulse.log \
        --load=module-native-protocol-unix \
        --load="module-null-sink sink_name=LarkSpeakers norewinds=1 sink_properties=device.description=LarkSpeakers" \
        --load="module-null-sink sink_name=LarkMic norewinds=1 sink_properties=device.description=LarkMic" \
        --load="module-sine sink=LarkMic frequency=440" </dev/null >/dev/null 2>&1 9>&-
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && display_up && break
        sleep 0.1
    done
    if ! pactl info >/dev/null 2>&1 || ! display_up; then
        echo "Test components did not start; see /tmp/xvfb.log and /tmp/pulse.log" >&2
        tail -n 5 /tmp/xvfb.log /tmp/pulse.log >&2 || true
        exit 1
    fi
    pactl set-default-sink LarkSpeakers
    pactl set-default-source LarkMic.monitor
    touch "$state.ready"
fi
# Wine's own processes (wineserver, services.exe, explorer.exe and the rest) start with the
# first program of a prefix and last until the run ends: started here, detached from our
# output, they hold no test's output open, and ctest does not wait for them to end that test.
# Once per prefix, with the caller's settings: a test with a prefix of its own (and its own
# drivers) gets them there, and the shared prefix gets them whichever test comes first.
prefix="${WINEPREFIX:-$HOME/.wine}"
prefix_state="$state.prefix-$(printf '%s' "$prefix" | md5sum | cut -c1-16)"
if [ ! -f "$prefix_state" ]; then
    # A prefix made on first use: the server needs its folder, the first program fills it.
    mkdir -p "$prefix"
    wineserver -p </dev/null >/dev/null 2>&1 9>&-
    DISPLAY=:77 wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
    touch "$prefix_state"
fi
echo "export DISPLAY=:77"
