#pragma once
// The VOLUME control of one source line, as a level controller drives it: through the
// device's mixer, or through the matching capture endpoint once one is attached.

#include <windows.h>
#include <endpointvolume.h>

struct VolumeControl {
    VolumeControl() = default;
    ~VolumeControl();
    VolumeControl(const VolumeControl&) = delete;
    VolumeControl& operator=(const VolumeControl&) = delete;

    DWORD lineId = static_cast<DWORD>(-1);
    DWORD controlId = static_cast<DWORD>(-1);
    DWORD channels = 0;
    // Raw mixer bounds; the endpoint's range in decibels once an endpoint is attached.
    float minimum = 0.0f;
    float maximum = 0.0f;
    // Raw mixer level; the endpoint's master scalar (0.0 to 1.0) once an endpoint is attached.
    float level = 0.0f;
    DWORD itemCount = 0;  // multiple-item count of the control, 0 for an ordinary one
    // One reference, released with the record.
    IAudioEndpointVolume* endpointVolume = nullptr;
};
