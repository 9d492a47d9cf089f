#pragma once
// Listing of the loopback source among the audio capture devices, where hosts find it by its
// "FriendlyName" through the system device enumerator.

#include <windows.h>

// bRegister TRUE lists the filter (replacing an earlier entry); FALSE removes the entry, and
// finding none is no failure.
HRESULT RegisterInAudioCaptureCategory(BOOL bRegister);
