#pragma once
// The reading side of an endpoint's capture stream: every few milliseconds it takes the
// packets there are, converts them to the capture format and writes them into the FIFO.

#include <windows.h>
#include <audioclient.h>

#include <functional>

#include "MixFormatConverter.h"
#include "PcmFrameFifo.h"

// Reads until hStop is signalled (S_OK) or a read fails (its failure). Calls `reading` once,
// when the first packet has been taken: a stream that opens but cannot be read never counts
// as running, even when it first answers that it has no packet yet, as every stream does
// right after its start.
HRESULT ReadCapturePackets(IAudioCaptureClient* pCapture, MixFormatConverter* pConverter, PcmFrameFifo* pFifo,
                           HANDLE hStop, const std::function<void()>& reading);
