/*
 * Builds the capture format as a media type and recognises it in a type that comes from elsewhere,
 * both from the same constants, so that what the one makes the other accepts.
 */
#include "CaptureFormat.h"

HRESULT MakeCaptureMediaType(CMediaType* pType)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kCaptureChannels;
    format.nSamplesPerSec = kCaptureRate;
    format.wBitsPerSample = kCaptureBits;
    format.nBlockAlign = static_cast<WORD>(kCaptureFrameBytes);
    // 44100 frames of 4 bytes make 176400 bytes a second.
    format.nAvgBytesPerSec = kCaptureRate * kCaptureFrameBytes;
    format.cbSize = 0;
    // Frees a format block the type already holds; InitMediaType clears the fields and would lose
    // the pointer.
    pType->ResetFormatBuffer();
    pType->InitMediaType();
    return CreateAudioMediaType(&format, pType, TRUE);
}

bool IsCaptureMediaType(const AM_MEDIA_TYPE& type)
{
    if (!IsEqualGUID(type.majortype, MEDIATYPE_Audio) || !IsEqualGUID(type.subtype, MEDIASUBTYPE_PCM) ||
        !IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) || type.pbFormat == nullptr ||
        type.cbFormat < sizeof(PCMWAVEFORMAT)) {
        return false;
    }
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    // A 16-byte PCMWAVEFORMAT ends before cbSize, so the field is read only when the block is long
    // enough to hold it.
    if (type.cbFormat >= sizeof(WAVEFORMATEX) && format->cbSize != 0) {
        return false;
    }
    return format->wFormatTag == WAVE_FORMAT_PCM && format->nChannels == kCaptureChannels &&
           format->nSamplesPerSec == kCaptureRate && format->wBitsPerSample == kCaptureBits &&
           format->nBlockAlign == kCaptureFrameBytes && format->nAvgBytesPerSec == kCaptureRate * kCaptureFrameBytes;
}
