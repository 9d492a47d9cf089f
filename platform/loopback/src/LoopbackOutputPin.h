#pragma once
// The loopback source's one output pin. It offers the capture format only, lets the format
// be read and (re)set through IAMStreamConfig and the buffers be chosen through
// IAMBufferNegotiation. While the filter is active it owns two threads: the capture (see
// LoopbackCapture) and the delivery, which hands one buffer downstream each time a buffer's
// worth of frames has passed on its clock, filled from the FIFO as PacedReader says. When the
// capture gives up on the output (it cannot be read), the pin ends its stream and tells the
// graph (EC_ERRORABORT with the failure), so that a mixer downstream goes on with its other
// input instead of waiting for this one; the next Stop and Run tries the output afresh.

#include <streams.h>

#include <memory>

#include "LoopbackCapture.h"
#include "PcmFrameFifo.h"
#include "PacedReader.h"
#include "PacketTimeline.h"

class LoopbackOutputPin : public CBaseOutputPin, public IAMStreamConfig, public IAMBufferNegotiation {
public:
    // With no attempt given, the capture records the default render endpoint.
    LoopbackOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LoopbackCapture::Attempt attempt = nullptr,
                      LoopbackCapture::Timing timing = {});
    ~LoopbackOutputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    // Active starts capturing and the delivery thread, which waits for Run; Inactive ends both.
    HRESULT Active() override;
    HRESULT Inactive() override;
    // Starts the delivery clock at the frames delivered so far.
    HRESULT Run(REFERENCE_TIME tStart) override;
    // Holds delivery while the filter goes from running to paused.
    void HoldDelivery();

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override;
    STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override;
    STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;
    // IAMBufferNegotiation: a suggestion made while connected and stopped applies at once.
    STDMETHODIMP SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* pprop) override;
    STDMETHODIMP GetAllocatorProperties(ALLOCATOR_PROPERTIES* pprop) override;

private:
    static DWORD WINAPI ThreadProc(LPVOID pv);
    void DeliverWhileActive();
    // How long to wait before the next buffer falls due (INFINITE while held), with whether
    // to stop and which Run the answer belongs to.
    DWORD WaitBeforeNextBuffer(bool* pStop, unsigned* pRun, HRESULT* pFailure);
    HRESULT DeliverOneBuffer();
    // On the capture thread: the output cannot be read.
    void OnCaptureGaveUp(HRESULT hr);
    void ReportCaptureFailure(HRESULT hr);

    PcmFrameFifo m_fifo;
    PacketTimeline m_timeline;
    std::unique_ptr<LoopbackCapture> m_capture;
    ALLOCATOR_PROPERTIES m_suggested; // members <= 0 (prefix < 0): no preference
    long m_framesPerBuffer;

    // Delivery state, shared by the filter's calls and the delivery thread.
    CCritSec m_stateLock;
    PacedReader m_reader;
    bool m_running = false;
    bool m_halted = false;   // downstream refused a buffer: nothing more until the next Run
    unsigned m_runCount = 0;
    bool m_stopping = false;
    bool m_discontinuity = false;
    HRESULT m_captureFailure = S_OK; // since Active
    bool m_failureReported = false;
    ULONGLONG m_framesDelivered = 0;
    HANDLE m_hThread = nullptr;
    HANDLE m_hWake; // auto-reset: the delivery state changed
};
