#pragma once
// COutputQueue: delivers samples and stream control to one downstream input pin, either
// straight on the caller's thread or from a thread of its own through a queue. In automatic
// mode the queue asks the downstream pin's ReceiveCanBlock: a thread only when that says
// S_OK, since only then can a delivery hold up the caller.
//
// Samples handed to Receive belong to the queue, which releases them after delivery (or
// when it throws them away); stream control keeps its order relative to the samples.

#include <windows.h>
#include <strmif.h>

#include <deque>
#include <vector>

#include "CritSec.h"

#define DEFAULTCACHE 10

class COutputQueue : public CCritSec {
public:
    COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto = TRUE, BOOL bQueue = TRUE,
                 LONG lBatchSize = 1, BOOL bBatchExact = FALSE, LONG lListSize = DEFAULTCACHE,
                 DWORD dwPriority = THREAD_PRIORITY_NORMAL, bool bFlushingOpt = false);
    // Ends the thread, if any, and releases every sample still held.
    ~COutputQueue();

    // Stream control; results come back through the samples' Receive results. BeginFlush
    // throws away everything on its way, what the thread has already taken included, so
    // only a delivery already under way can reach the pin after the pin's BeginFlush.
    void BeginFlush();
    void EndFlush();
    void EOS();
    void NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    // Sends a batch that is not yet full.
    void SendAnyway();

    // Takes over the sample's reference. Without a thread, the downstream pin's answer;
    // with one, S_OK. Once downstream answered S_FALSE or failed, that answer (and no
    // delivery) until the next flush or Reset.
    HRESULT Receive(IMediaSample* pSample);
    HRESULT ReceiveMultiple(IMediaSample** ppSamples, long nSamples, long* nSamplesProcessed);
    // Forgets the failure of an earlier delivery.
    void Reset();

    // True while nothing waits to be delivered.
    BOOL IsIdle();
    // True when deliveries run on the queue's own thread.
    BOOL IsQueued() const { return m_hThread != nullptr; }

private:
    enum class ItemKind { Sample, EndOfStream, NewSegment, SendAnyway };
    struct Item {
        ItemKind kind;
        IMediaSample* pSample;
        REFERENCE_TIME tStart;
        REFERENCE_TIME tStop;
        double dRate;
    };

    static DWORD WINAPI ThreadProc(LPVOID pv);
    void ThreadLoop();
    // Delivers one item on the current thread; called with no lock held.
    HRESULT Process(const Item& item);
    // Sends the samples waiting in m_batch, if any.
    HRESULT DeliverBatch();
    HRESULT DeliverSamples(std::vector<IMediaSample*>& samples);
    static void Discard(const Item& item);
    // Throws away what waits in the queue and in a part batch.
    void FreeQueued();
    // Queues the item for the thread, or processes it at once without one.
    HRESULT Post(const Item& item);

    IPin* m_pPin;                // referenced
    IMemInputPin* m_pInputPin;   // referenced
    const LONG m_lBatchSize;
    const BOOL m_bBatchExact;
    const bool m_bFlushingOpt;

    HANDLE m_hThread;
    HANDLE m_hWork;              // auto-reset: items queued or terminating
    HANDLE m_hIdle;              // manual-reset: set while the thread has nothing in hand
    bool m_bTerminate;
    std::deque<Item> m_queue;    // under this object's lock

    std::vector<IMediaSample*> m_batch; // samples waiting to form a batch
    CCritSec m_batchLock;        // guards m_batch; never held across a downstream call
    bool m_bBusy;                // the thread is delivering what it took from m_queue
    volatile bool m_bFlushing;
    volatile LONG m_lFlushes;    // flushes begun so far
    volatile HRESULT m_hr;       // result of the last failing delivery
};
