#pragma once
// The Sample Grabber's buffer callback of a capture graph: appends every buffer of mixed PCM
// to the graph's ring buffer, on the streaming thread that delivers it.
// Lives by value inside its graph, which releases the Sample Grabber (the only other holder
// of a pointer to it) before destroying it, so it counts no references.

#include <windows.h>

#include <memory>
#include <vector>

#include "QueueBuffer.h"
#include <SampleGrabber.h>

class DSGrabberCallback : public ISampleGrabberCB {
public:
    // Size of the ring buffer: a little more than one of the mixer's one-second buffers.
    static const int kRingBufferSize = 200000;

    DSGrabberCallback();
    ~DSGrabberCallback();
    DSGrabberCallback(const DSGrabberCallback&) = delete;
    DSGrabberCallback& operator=(const DSGrabberCallback&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SampleCB(double sampleTime, IMediaSample* sample) override;
    STDMETHODIMP BufferCB(double sampleTime, BYTE* buffer, long length) override;

    // While not keeping, what the devices capture is dropped. Keeping at first. Set under the
    // callback lock. Once the take's clock runs, the call marks its moment on that clock: what
    // was captured before a pause is still kept when it comes later, and what was captured
    // during the pause is dropped when it comes after the resume. Without the clock, the
    // buffers handed over while not keeping are dropped: once SetKeeping(false) has returned,
    // nothing more reaches the ring.
    void SetKeeping(bool keeping);

    // The take's clock: from this call on, what the graph delivers is counted, its bytes
    // standing for the time since the call at bytesPerSecond. Called as the graph is run.
    void StartClock(DWORD bytesPerSecond, WORD blockAlign);
    // Keeps what the graph delivers up to the present moment of the take's clock, or up to
    // the pause when not keeping, and drops what was captured later; then waits until the
    // graph has delivered up to that moment, at most timeoutMs. False when it had not by then
    // (what came keeps the take).
    bool KeepUntilNow(DWORD timeoutMs);

    // The ring buffer the encoder pump reads.
    CQueueBuffer* GetQueueBuffer() const { return m_pQueueBuffer; }

private:
    CRITICAL_SECTION m_csCallback;
    CQueueBuffer* m_pQueueBuffer;
    bool m_bKeeping;
    // A stretch of the take's delivered stream that is kept: from a Record to the next Pause
    // or Stop, as positions in bytes; kOpen while it has no end yet.
    struct Stretch {
        LONGLONG from;
        LONGLONG until;
    };
    static const LONGLONG kOpen = -1;

    // The byte position of the present moment on the take's clock, at a whole frame.
    LONGLONG ClockPosition() const;
    // Writes the part of a delivery at `position` that lies within a kept stretch.
    void KeepStretches(const BYTE* buffer, LONGLONG position, LONGLONG length);

    // The take's clock, all under the callback lock: its start (performance counter), the
    // bytes delivered since and the kept stretches.
    LARGE_INTEGER m_clockStart;
    DWORD m_bytesPerSecond;
    WORD m_blockAlign;
    LONGLONG m_delivered;
    std::vector<Stretch> m_stretches;
    // Set at each delivery for KeepUntilNow, which has one caller at a time (the thread that
    // ends or pauses the take) and looks at the count again after every wake. An event, as
    // Windows 5.x has no condition variables.
    struct HandleCloser {
        void operator()(HANDLE handle) const { CloseHandle(handle); }
    };
    std::unique_ptr<void, HandleCloser> m_delivery;
};
