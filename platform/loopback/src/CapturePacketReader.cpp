#include "CapturePacketReader.h"

#include <vector>

namespace {

const DWORD kPollMs = 5;

// Takes every packet there is; S_OK once the stream has none left. *pRead turns true once a
// packet was taken.
HRESULT TakePackets(IAudioCaptureClient* pCapture, MixFormatConverter* pConverter, PcmFrameFifo* pFifo,
                    std::vector<short>& converted, bool* pRead)
{
    for (;;) {
        UINT32 packetFrames = 0;
        HRESULT hr = pCapture->GetNextPacketSize(&packetFrames);
        if (FAILED(hr)) {
            return hr;
        }
        if (packetFrames == 0) {
            return S_OK;
        }
        BYTE* pData = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        hr = pCapture->GetBuffer(&pData, &frames, &flags, nullptr, nullptr);
        if (FAILED(hr)) {
            return hr;
        }
        if (hr == AUDCLNT_S_BUFFER_EMPTY) {
            return S_OK;
        }
        converted.clear();
        pConverter->Convert((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 ? nullptr : pData, frames, converted);
        hr = pCapture->ReleaseBuffer(frames);
        if (FAILED(hr)) {
            return hr;
        }
        pFifo->Write(converted.data(), converted.size() / 2);
        *pRead = true;
    }
}

} // namespace

HRESULT ReadCapturePackets(IAudioCaptureClient* pCapture, MixFormatConverter* pConverter, PcmFrameFifo* pFifo,
                           HANDLE hStop, const std::function<void()>& reading)
{
    std::vector<short> converted;
    bool read = false;
    bool told = false;
    while (WaitForSingleObject(hStop, kPollMs) == WAIT_TIMEOUT) {
        const HRESULT hr = TakePackets(pCapture, pConverter, pFifo, converted, &read);
        if (read && !told) {
            told = true;
            reading();
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}
