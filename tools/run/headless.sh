#!/usr/bin/env bash
# Runs inside the environment: starts Larkdeck.exe on the virtual display with the test sound
# devices, records five seconds by pressing its buttons (LarkdeckRunDriver.exe), keeps a
# screenshot of the window while it records, stops, then closes it the way the close box
# does, so that it shuts down as usual. Prints where the MP3 and the screenshot are, with the
# MP3's duration and format.
set -euo pipefail
bin=$1
shot=$2
eval "$("$(dirname "$0")/../env/services.sh")"
cd "$bin"

running() { wine tasklist 2>/dev/null | grep -qi '^Larkdeck.exe'; }

# The loopback source is listed among the capture devices as an installer would list it.
wine regsvr32 /s LarkLoopback.dll

# A virtual desktop draws the title bar that a bare X display has no window manager for. It
# stays after the program; the environment ends it with this script.
wine explorer /desktop=Larkdeck,1280x1024 Larkdeck.exe >/dev/null 2>&1 &
# Start-up, the device scan and the panels' timer take a few seconds under Wine.
sleep "${LARKDECK_RUN_SECONDS:-8}"
if ! running; then
    echo "Larkdeck.exe is not running: it ended by itself or did not start" >&2
    exit 1
fi
mkdir -p "$(dirname "$shot")"
# One driver presses Record and, five seconds after that click returned, Stop; it prints the
# output path as soon as the recording runs.
said=$(mktemp)
wine LarkdeckRunDriver.exe take 5 Larkdeck >"$said" &
driver=$!
for _ in $(seq 600); do
    [ -s "$said" ] || ! kill -0 "$driver" 2>/dev/null && break
    sleep 0.1
done
if [ -s "$said" ]; then
    sleep 2.5
    # The desktop around the window is one colour: trimming it leaves the window.
    import -window root -trim +repage "$shot"
fi
if ! wait "$driver"; then
    rm -f "$said"
    exit 1
fi
output=$(tr -d '\r' <"$said")
rm -f "$said"
# taskkill without /f asks the program's windows on its desktop to close.
wine explorer /desktop=Larkdeck taskkill /im Larkdeck.exe >/dev/null 2>&1 || true
for _ in $(seq 100); do
    running || break
    sleep 0.2
done
if running; then
    echo "Larkdeck.exe did not close when asked to" >&2
    exit 1
fi
mp3=$(winepath -u "$output")
echo "Larkdeck recorded on the virtual display (Record, then Stop five seconds later) and closed."
echo "Recording window: $shot"
echo "MP3: $mp3"
ffprobe -v error -show_entries format=duration:stream=codec_name,sample_rate,channels,bit_rate \
    -of default=noprint_wrappers=1 "$mp3" | sed 's/^/  /'
