#pragma once
// The one format the loopback source delivers: PCM, 44100 Hz, 16 bit, 2 channels, described
// by a plain 18-byte WAVEFORMATEX.

#include <streams.h>

const DWORD kCaptureRate = 44100;
const WORD kCaptureChannels = 2;
const WORD kCaptureBits = 16;
const DWORD kCaptureFrameBytes = kCaptureChannels * kCaptureBits / 8;

// The capture format as a media type.
HRESULT MakeCaptureMediaType(CMediaType* pType);
// True when the type describes the capture format (a format block of 16 or more bytes whose
// PCM fields match; extra bytes must be declared as none).
bool IsCaptureMediaType(const AM_MEDIA_TYPE& type);
