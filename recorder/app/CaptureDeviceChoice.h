#pragma once
// Which audio capture devices a fresh recording uses: the microphone, and the source of the
// computer's own playback (a sound card switched to its playback mix on Windows 5.x, the
// loopback source "virtual-audio-capturer" on later Windows).

#include <windows.h>

#include <memory>
#include <vector>

#include "DSGraph.h"
#include "DeviceRecord.h"

struct CaptureDeviceChoice {
    CString microphone; // display name, empty when no microphone was found
    CString second;     // display name, empty when no playback source was found
};

// Walks the device map in its order. The microphone is the first device whose display name
// holds the name of a microphone-only recording device (case-sensitive). The second source
// is, below Windows 6, the first device whose display name holds the name of a recording
// device that is not microphone-only; from Windows 6 on, the device named exactly
// "virtual-audio-capturer", provided some recording device is not microphone-only. One
// device may be both.
CaptureDeviceChoice ChooseCaptureDevices(const DSDeviceMap& devices,
                                         const std::vector<std::unique_ptr<DeviceRecord>>& records,
                                         DWORD majorVersion);
