#pragma once
// The Sample Grabber's buffer callback of a capture graph: lays every buffer of mixed PCM on
// the take's clock and appends what falls within the take to the graph's ring buffer, on the
// streaming thread that delivers it.
// Lives by value inside its graph, which releases the Sample Grabber (the only other holder
// of a pointer to it) before destroying it, so it counts no references.

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "CaptureTimeEstimator.h"
#include "QueueBuffer.h"
#include <SampleGrabber.h>

class DSGrabberCallback : public ISampleGrabberCB {
public:
    // Size of the ring buffer: a little more than one of the mixer's one-second buffers.
    static const int kRingBufferSize = 200000;

    // Seconds on a monotonic clock: the performance counter, or a test's own.
    using Clock = std::function<double()>;

    explicit DSGrabberCallback(Clock clock = PerformanceCounterSeconds);
    ~DSGrabberCallback();
    DSGrabberCallback(const DSGrabberCallback&) = delete;
    DSGrabberCallback& operator=(const DSGrabberCallback&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SampleCB(double sampleTime, IMediaSample* sample) override;
    STDMETHODIMP BufferCB(double sampleTime, BYTE* buffer, long length) override;

    // While not keeping, what the devices capture is dropped. Keeping at first. Once the
    // take's clock runs, the call marks its moment on that clock: what was captured before a
    // pause is still kept when it comes later, and what was captured during the pause is
    // dropped when it comes after the resume. Without the clock, the buffers handed over while
    // not keeping are dropped: once SetKeeping(false) has returned, nothing more reaches the
    // ring.
    void SetKeeping(bool keeping);

    // The take's clock starts now: from this call on, each buffer the graph delivers is laid
    // where its frames were captured on that clock, judged from its arrival, and a span in
    // which the graph delivered nothing is laid as silence. Called as the graph is run.
    void StartClock(DWORD bytesPerSecond, WORD blockAlign);
    // Ends the kept stretch at the present moment of the take's clock, or keeps the pause when
    // not keeping, and drops what was captured later; then waits until the graph has delivered
    // what was captured up to that moment, at most timeoutMs, and less once nothing has
    // arrived for a few buffers' time (a device that stalled). False when it had not by then:
    // silence takes the rest of the stretch, so the take still lasts up to its moment.
    bool KeepUntilNow(DWORD timeoutMs);

    // The ring buffer the encoder pump reads.
    CQueueBuffer* GetQueueBuffer() const { return m_pQueueBuffer; }

    static double PerformanceCounterSeconds();

private:
    // A stretch of the take's clock that is kept: from a Record to the next Pause or Stop, as
    // byte positions; kOpen while it has no end yet.
    struct Stretch {
        LONGLONG from;
        LONGLONG until;
    };
    static const LONGLONG kOpen = -1;

    // The byte position of the present moment on the take's clock, at a whole frame.
    LONGLONG ClockPosition() const;
    // Lays a buffer whose first byte was captured at `position` after what was laid before:
    // silence over a span nothing was delivered for, and none of it twice.
    void Lay(const BYTE* buffer, LONGLONG position, LONGLONG length);
    // Queues for the ring the part of a span at `position` that lies within a kept stretch:
    // the buffer's bytes, or silence when there is no buffer.
    void KeepStretches(const BYTE* buffer, LONGLONG position, LONGLONG length);
    // Queues `length` bytes of silence after what is queued.
    void QueueSilence(LONGLONG length);
    bool QueueEmpty() const;
    // Moves up to `count` bytes of the queue into the ring.
    void MoveToRing(size_t count);
    // Seconds since the last buffer arrived, or since the clock started when none has.
    double SinceLastArrival() const;

    const Clock m_clock;
    // All below under m_lock; Stop waits on m_laidChanged for the graph to deliver.
    std::mutex m_lock;
    std::condition_variable m_laidChanged;
    CQueueBuffer* m_pQueueBuffer;
    bool m_bKeeping;
    // The take's clock: its start (seconds of m_clock), its rate, and the estimator that
    // places the delivered buffers on it.
    double m_clockStart;
    DWORD m_bytesPerSecond;
    WORD m_blockAlign;
    CaptureTimeEstimator m_estimator;
    double m_lastArrival;
    // The position up to which the take's clock has been laid, and the kept stretches.
    LONGLONG m_laid;
    std::vector<Stretch> m_stretches;
    // What was kept and has not reached the ring yet: the sound from m_queueRead on, and the
    // silence between, as lengths (an hour's stall would not fit in memory as bytes), each
    // before byte `before` of m_queue, in order. A long silence goes in by parts, which the
    // pump empties as they come, so the ring never overflows.
    std::vector<BYTE> m_queue;
    size_t m_queueRead;
    struct Silence {
        size_t before;
        LONGLONG length;
    };
    std::deque<Silence> m_silences;
    // Silence kept before the first byte of sound is held back as a count until that sound
    // is kept: a take whose device delivered nothing it keeps gives the ring nothing at all,
    // so the encoder never replaces the file at its path with silence.
    bool m_keptSound;
    LONGLONG m_heldSilence;
};
