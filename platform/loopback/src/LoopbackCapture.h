#pragma once
// The capture side of the loopback source: a thread that records what the default render
// endpoint plays, through a shared-mode loopback stream, converts it to the capture format
// and writes it into the FIFO. When the endpoint cannot be opened, or goes away, the thread
// tries again every half second until it is stopped; meanwhile the FIFO simply stays empty.

#include <windows.h>
#include <audioclient.h>

#include <vector>

#include "MixFormatConverter.h"
#include "PcmFrameFifo.h"

class LoopbackCapture {
public:
    explicit LoopbackCapture(PcmFrameFifo* pFifo);
    ~LoopbackCapture();
    LoopbackCapture(const LoopbackCapture&) = delete;
    LoopbackCapture& operator=(const LoopbackCapture&) = delete;

    // Starts the thread (once; a running capture stays as it is).
    HRESULT Start();
    // Ends the thread and waits for it.
    void Stop();

private:
    static DWORD WINAPI ThreadProc(LPVOID pv);
    void CaptureUntilStopped();
    // Records from the default render endpoint until stopped (S_OK) or until the stream fails.
    HRESULT CaptureDefaultEndpoint();
    HRESULT PumpPackets(IAudioCaptureClient* pCapture);

    PcmFrameFifo* m_pFifo;
    MixFormatConverter m_converter;
    std::vector<short> m_converted;
    HANDLE m_hThread = nullptr;
    HANDLE m_hStop; // manual-reset
};
