#pragma once
// The PCM format the recorder asks of its capture sources: {44100, 16, 2} in practice.

#include <windows.h>

struct CaptureFormat {
    UINT32 sampleRate;    // Hz
    UINT32 bitsPerSample; // used as a WAVEFORMATEX's 16-bit field
    UINT32 channels;      // likewise
};

// The same format as a PCM wave format, as the waveIn probe and the MP3 encoder take it.
inline WAVEFORMATEX PcmWaveFormat(const CaptureFormat& capture)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(capture.channels);
    format.nSamplesPerSec = capture.sampleRate;
    format.wBitsPerSample = static_cast<WORD>(capture.bitsPerSample);
    format.nBlockAlign = static_cast<WORD>(capture.channels * capture.bitsPerSample / 8);
    format.nAvgBytesPerSec = capture.sampleRate * format.nBlockAlign;
    format.cbSize = 0;
    return format;
}

// The format the recorder captures, mixes and encodes.
const CaptureFormat kRecordingFormat = {44100, 16, 2};
