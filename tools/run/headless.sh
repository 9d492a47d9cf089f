#!/usr/bin/env bash
# Runs inside the environment: starts Larkdeck.exe on the virtual display with the test sound
# devices, keeps a screenshot of it once its device panels are up, then closes it the way the
# close box does, so that it shuts down as usual.
set -euo pipefail
bin=$1
shot=$2
eval "$("$(dirname "$0")/../env/services.sh")"
cd "$bin"

running() { wine tasklist 2>/dev/null | grep -qi '^Larkdeck.exe'; }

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
# The desktop around the window is one colour: trimming it leaves the window.
import -window root -trim +repage "$shot"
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
echo "Larkdeck ran on the virtual display and closed; screenshot: $shot"
