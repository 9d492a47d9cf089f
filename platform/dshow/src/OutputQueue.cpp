#include "OutputQueue.h"

#include <vfwmsgs.h>

#include "LastError.h"

COutputQueue::COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto, BOOL bQueue, LONG lBatchSize,
                           BOOL bBatchExact, LONG lListSize, DWORD dwPriority, bool bFlushingOpt)
    : m_pPin(pInputPin),
      m_pInputPin(nullptr),
      m_lBatchSize(lBatchSize > 0 ? lBatchSize : 1),
      m_bBatchExact(bBatchExact),
      m_bFlushingOpt(bFlushingOpt),
      m_hThread(nullptr),
      m_hWork(nullptr),
      m_hIdle(nullptr),
      m_bTerminate(false),
      m_bBusy(false),
      m_bFlushing(false),
      m_lFlushes(0),
      m_hr(S_OK)
{
    m_pPin->AddRef();
    HRESULT hr = m_pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
    if (FAILED(hr)) {
        m_pInputPin = nullptr;
        *phr = hr;
        return;
    }
    m_batch.reserve(static_cast<size_t>(lListSize > m_lBatchSize ? lListSize : m_lBatchSize));

    // A pin whose Receive may block gets the queue's own thread, so the caller never waits.
    bool queued = bAuto ? m_pInputPin->ReceiveCanBlock() == S_OK : bQueue != FALSE;
    if (!queued) {
        return;
    }
    m_hWork = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hIdle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (m_hWork == nullptr || m_hIdle == nullptr) {
        *phr = LastErrorResult();
        return;
    }
    DWORD threadId = 0;
    m_hThread = CreateThread(nullptr, 0, &COutputQueue::ThreadProc, this, 0, &threadId);
    if (m_hThread == nullptr) {
        *phr = LastErrorResult();
        return;
    }
    SetThreadPriority(m_hThread, static_cast<int>(dwPriority));
}

COutputQueue::~COutputQueue()
{
    if (m_hThread != nullptr) {
        {
            CAutoLock lock(this);
            m_bTerminate = true;
        }
        SetEvent(m_hWork);
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
    FreeQueued();
    if (m_hWork != nullptr) {
        CloseHandle(m_hWork);
    }
    if (m_hIdle != nullptr) {
        CloseHandle(m_hIdle);
    }
    if (m_pInputPin != nullptr) {
        m_pInputPin->Release();
    }
    m_pPin->Release();
}

DWORD WINAPI COutputQueue::ThreadProc(LPVOID pv)
{
    static_cast<COutputQueue*>(pv)->ThreadLoop();
    return 0;
}

void COutputQueue::ThreadLoop()
{
    for (;;) {
        WaitForSingleObject(m_hWork, INFINITE);
        std::deque<Item> work;
        LONG flushes;
        {
            CAutoLock lock(this);
            if (m_bTerminate) {
                return;
            }
            work.swap(m_queue);
            flushes = m_lFlushes;
            m_bBusy = true;
        }
        for (const Item& item : work) {
            // A flush begun since these were taken throws them away, as it does the queue.
            if (m_lFlushes != flushes) {
                Discard(item);
            } else {
                Process(item);
            }
        }
        bool moreWaiting;
        {
            CAutoLock lock(this);
            moreWaiting = !m_queue.empty();
        }
        // Unless batches must be exact, a part batch goes when nothing more is waiting; after
        // a flush it waits for EndFlush to throw it away.
        if (!m_bBatchExact && !moreWaiting && m_lFlushes == flushes) {
            DeliverBatch();
        }
        {
            CAutoLock lock(this);
            m_bBusy = false;
            if (m_queue.empty()) {
                SetEvent(m_hIdle);
            }
        }
    }
}

HRESULT COutputQueue::Post(const Item& item)
{
    if (m_hThread == nullptr) {
        return Process(item);
    }
    CAutoLock lock(this);
    m_queue.push_back(item);
    ResetEvent(m_hIdle);
    SetEvent(m_hWork);
    return m_hr;
}

HRESULT COutputQueue::Process(const Item& item)
{
    switch (item.kind) {
    case ItemKind::Sample: {
        bool full = false;
        {
            CAutoLock lock(&m_batchLock);
            m_batch.push_back(item.pSample);
            full = static_cast<LONG>(m_batch.size()) >= m_lBatchSize;
        }
        return full ? DeliverBatch() : S_OK;
    }
    case ItemKind::SendAnyway:
        return DeliverBatch();
    case ItemKind::EndOfStream:
        DeliverBatch();
        return m_pPin->EndOfStream();
    case ItemKind::NewSegment:
        DeliverBatch();
        return m_pPin->NewSegment(item.tStart, item.tStop, item.dRate);
    }
    return S_OK;
}

HRESULT COutputQueue::DeliverBatch()
{
    std::vector<IMediaSample*> samples;
    {
        CAutoLock lock(&m_batchLock);
        // The thread asks after every item, mostly of an empty batch: that costs no
        // allocation.
        if (m_batch.empty()) {
            return S_OK;
        }
        samples.swap(m_batch);
        m_batch.reserve(samples.capacity());
    }
    return DeliverSamples(samples);
}

HRESULT COutputQueue::DeliverSamples(std::vector<IMediaSample*>& samples)
{
    HRESULT hr = m_hr;
    if (hr == S_OK) {
        if (samples.size() == 1) {
            hr = m_pInputPin->Receive(samples[0]);
        } else {
            long processed = 0;
            hr = m_pInputPin->ReceiveMultiple(samples.data(), static_cast<long>(samples.size()), &processed);
        }
        // Once downstream refuses (S_FALSE or a failure), later samples are dropped until
        // a flush or Reset, as the pin asked.
        if (hr != S_OK) {
            m_hr = hr;
        }
    }
    for (IMediaSample* pSample : samples) {
        pSample->Release();
    }
    return hr;
}

void COutputQueue::Discard(const Item& item)
{
    if (item.kind == ItemKind::Sample) {
        item.pSample->Release();
    }
}

void COutputQueue::FreeQueued()
{
    std::deque<Item> dropped;
    std::vector<IMediaSample*> batch;
    {
        CAutoLock lock(this);
        // Stream control items are dropped with the samples: a flush discards what was
        // on its way.
        dropped.swap(m_queue);
        if (!m_bBusy && m_hIdle != nullptr) {
            SetEvent(m_hIdle);
        }
    }
    {
        CAutoLock lock(&m_batchLock);
        batch.swap(m_batch);
    }
    for (const Item& item : dropped) {
        Discard(item);
    }
    for (IMediaSample* pSample : batch) {
        pSample->Release();
    }
}

HRESULT COutputQueue::Receive(IMediaSample* pSample)
{
    long processed = 0;
    return ReceiveMultiple(&pSample, 1, &processed);
}

HRESULT COutputQueue::ReceiveMultiple(IMediaSample** ppSamples, long nSamples, long* nSamplesProcessed)
{
    *nSamplesProcessed = 0;
    HRESULT hr = m_hr;
    if (hr != S_OK || (m_bFlushing && m_bFlushingOpt)) {
        for (long i = 0; i < nSamples; ++i) {
            ppSamples[i]->Release();
        }
        return hr != S_OK ? hr : S_FALSE;
    }
    // A direct delivery's result is the caller's answer; a queued one shows with a later call.
    HRESULT result = S_OK;
    for (long i = 0; i < nSamples; ++i) {
        hr = Post(Item{ItemKind::Sample, ppSamples[i], 0, 0, 0.0});
        if (hr != S_OK && result == S_OK) {
            result = hr;
        }
        ++*nSamplesProcessed;
    }
    return result;
}

void COutputQueue::BeginFlush()
{
    m_bFlushing = true;
    InterlockedIncrement(&m_lFlushes);
    FreeQueued();
    // Straight to the downstream pin, which releases a delivery blocked in it.
    m_pPin->BeginFlush();
}

void COutputQueue::EndFlush()
{
    // A delivery the thread had already begun ends before the flush does, so nothing from
    // before the flush can reach the pin after it.
    if (m_hThread != nullptr) {
        WaitForSingleObject(m_hIdle, INFINITE);
    }
    FreeQueued();
    m_pPin->EndFlush();
    m_hr = S_OK;
    m_bFlushing = false;
}

void COutputQueue::EOS()
{
    Post(Item{ItemKind::EndOfStream, nullptr, 0, 0, 0.0});
}

void COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    Post(Item{ItemKind::NewSegment, nullptr, tStart, tStop, dRate});
}

void COutputQueue::SendAnyway()
{
    Post(Item{ItemKind::SendAnyway, nullptr, 0, 0, 0.0});
}

void COutputQueue::Reset()
{
    m_hr = S_OK;
}

BOOL COutputQueue::IsIdle()
{
    bool batchEmpty;
    {
        CAutoLock lock(&m_batchLock);
        batchEmpty = m_batch.empty();
    }
    if (m_hThread == nullptr) {
        return batchEmpty;
    }
    CAutoLock lock(this);
    return batchEmpty && m_queue.empty() && !m_bBusy;
}
