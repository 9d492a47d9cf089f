#pragma once
// The PCM format the recorder asks of its capture sources: {44100, 16, 2} in practice.

#include <windows.h>

struct CaptureFormat {
    UINT32 sampleRate;    // Hz
    UINT32 bitsPerSample; // used as a WAVEFORMATEX's 16-bit field
    UINT32 channels;      // likewise
};
