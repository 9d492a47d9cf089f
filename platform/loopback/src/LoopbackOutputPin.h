#pragma once
// The loopback source's one output pin. It offers the capture format only, lets the format
// be read and (re)set through IAMStreamConfig and the buffers be chosen through
// IAMBufferNegotiation. While the filter is active it owns two threads: the capture (see
// LoopbackCapture) and the delivery, which hands one buffer downstream each time a buffer's
// worth of frames has passed on its own clock, filled from the FIFO and topped up with
// silence where the endpoint gave too little. After running dry (and at every Run) it delivers
// silence until the FIFO holds a buffer plus a small cushion again, so that packets arriving
// a little late do not punch a hole into every buffer.

#include <streams.h>

#include "LoopbackCapture.h"
#include "PcmFrameFifo.h"
#include "RealTimePacer.h"

class LoopbackOutputPin : public CBaseOutputPin, public IAMStreamConfig, public IAMBufferNegotiation {
public:
    LoopbackOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr);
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
    DWORD WaitBeforeNextBuffer(bool* pStop, unsigned* pRun);
    HRESULT DeliverOneBuffer();

    PcmFrameFifo m_fifo;
    LoopbackCapture m_capture;
    ALLOCATOR_PROPERTIES m_suggested; // members <= 0 (prefix < 0): no preference
    long m_framesPerBuffer;

    // Delivery state, shared by the filter's calls and the delivery thread.
    CCritSec m_stateLock;
    RealTimePacer m_pacer;
    bool m_running = false;
    bool m_halted = false;   // downstream refused a buffer: nothing more until the next Run
    unsigned m_runCount = 0;
    bool m_stopping = false;
    bool m_discontinuity = false;
    bool m_gathering = true; // the FIFO's cushion is being (re)built: deliver silence meanwhile
    ULONGLONG m_framesDelivered = 0;
    HANDLE m_hThread = nullptr;
    HANDLE m_hWake; // auto-reset: the delivery state changed
};
