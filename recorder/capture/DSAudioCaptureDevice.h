#pragma once
// An audio capture device, bound by the display name of its device moniker.

#include "DSCaptureDevice.h"

class DSAudioCaptureDevice : public DSCaptureDevice {
public:
    // Results of BindByDisplayName.
    static const int kBound = 0;
    static const int kNoCaptureCategory = -1; // no system device enumerator
    static const int kComFailure = -2;

    // Binds the capture filter the display name stands for and reads its "FriendlyName".
    // Only for a device not bound yet. On any failure the names stay empty and nothing is
    // shown; the caller deletes the device.
    int BindByDisplayName(const CString& displayName);
};
