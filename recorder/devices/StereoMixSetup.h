#pragma once
// The recording set-up of Windows 5.x: the recording multiplexer of the first mixer with a
// playback-mix line is switched to that line, so that recording from that sound card
// captures what the computer plays. Run once on the start-up worker; what goes wrong is told
// in a message box.

// 1 when the multiplexer was switched, or when no mixer or no suitable line was found (and
// said so); 0 when switching the chosen mixer failed (and said so).
int SelectStereoMixSource();
