/*
 * A multi-pin filter that records the calls reaching its hooks and, as its options ask, forwards
 * samples and control calls to output 0. The constructor creates the pins, which runs the register
 * hooks. Receive and EndOfStream can run on several threads at once: m_mutex guards their lists,
 * and atomic counters track the overlap. Events in the options let a test hold a call at a known
 * point.
 */
#include "TestMultiFilter.h"

#include <algorithm>
#include <cstring>

// {6E3B1D52-8C1A-4F7E-9B0D-2A5C4E7F1B93}
const CLSID CLSID_TestMultiFilter = {0x6e3b1d52, 0x8c1a, 0x4f7e, {0x9b, 0x0d, 0x2a, 0x5c, 0x4e, 0x7f, 0x1b, 0x93}};

namespace {

// A failed exchange reloads seen, so the loop compares again. If the maximum is 1, value is 2 and
// another thread stores 3 first, the loop ends and keeps 3.
void RaiseMax(std::atomic<int>& maximum, int value)
{
    int seen = maximum.load();
    while (value > seen && !maximum.compare_exchange_weak(seen, value)) {
    }
}

// The exchange lets one caller through, however many arrive together. It signals held before it
// waits, and the wait ends after 5 seconds at the latest.
void HoldIfFirst(const HoldFirstCall& hold, std::atomic<bool>& taken)
{
    if (hold.release != nullptr && !taken.exchange(true)) {
        SetEvent(hold.held);
        WaitForSingleObject(hold.release, 5000);
    }
}

} // namespace

TestMultiFilter::TestMultiFilter(const TestFilterOptions& options)
    : CMultiIOBaseFilter(L"TestMultiFilter", nullptr, CLSID_TestMultiFilter), m_options(options)
{
    // Called here rather than in the base constructor, because only now do virtual calls reach
    // this class's hooks and find m_options set.
    CreateInitialPins();
}

TestMultiFilter* TestMultiFilter::Create(const TestFilterOptions& options)
{
    auto* pFilter = new TestMultiFilter(options);
    // The base class starts its count at 0, so this is the caller's reference.
    pFilter->AddRef();
    return pFilter;
}

void TestMultiFilter::RegisterInputTypes()
{
    ++m_registerInputCalls;
    if (m_options.registerTypes) {
        m_options.registerTypes(*this);
    } else {
        AddInputMediaType(&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, -1);
    }
}

void TestMultiFilter::RegisterOutputTypes()
{
    ++m_registerOutputCalls;
    // The callback has already run in RegisterInputTypes and may fill both directions; running it
    // again would double its entries.
    if (!m_options.registerTypes) {
        AddOutputMediaType(&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, -1);
    }
}

HRESULT TestMultiFilter::Receive(IMediaSample* pSample, int nIndex)
{
    RaiseMax(m_maxConcurrent, ++m_concurrent);
    size_t record;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An index is kept, not a reference, since another thread's push_back may move the
        // records. The result stays E_PENDING until the call ends.
        record = m_receives.size();
        m_receives.push_back({nIndex, GetCurrentThreadId(), false, false, E_PENDING});
    }
    // Held outside the lock, so other calls can still be recorded and read meanwhile.
    HoldIfFirst(m_options.firstReceive, m_firstReceiveTaken);
    HRESULT hr = S_OK;
    bool hadQueue = false;
    if (m_options.forwardSamples) {
        IMediaSample* pOut = nullptr;
        hr = InitializeOutputSample(pSample, &pOut, nIndex, 0);
        if (SUCCEEDED(hr)) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_receives[record].hasBuffer = true;
            }
            if (m_options.stopBegun != nullptr) {
                // Waits with the output buffer in hand until Stop has begun, so that a stop meets
                // a sample in progress.
                WaitForSingleObject(m_options.stopBegun, 5000);
            }
            BYTE* pIn = nullptr;
            BYTE* pOutData = nullptr;
            pSample->GetPointer(&pIn);
            pOut->GetPointer(&pOutData);
            // Copies no more than fits: 4096 bytes into a 1024-byte buffer gives 1024.
            long length = std::min(pSample->GetActualDataLength(), pOut->GetSize());
            std::memcpy(pOutData, pIn, static_cast<size_t>(length));
            pOut->SetActualDataLength(length);
            hadQueue = OutputPin(0)->OutputQueue() != nullptr;
            hr = OutputPin(0)->Deliver(pOut);
            pOut->Release();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_receives[record].result = hr;
        m_receives[record].hadQueue = hadQueue;
    }
    --m_concurrent;
    return hr;
}

HRESULT TestMultiFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties, int)
{
    pProperties->cbBuffer = m_options.bufferSize;
    // Two buffers are the minimum and a larger request stands: 0 becomes 2, and 5 stays 5.
    pProperties->cBuffers = std::max(pProperties->cBuffers, 2L);
    pProperties->cbAlign = std::max(pProperties->cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = pAlloc->SetProperties(pProperties, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // An allocator may succeed yet grant less than was asked, so the size is checked too.
    return actual.cbBuffer < pProperties->cbBuffer ? E_FAIL : S_OK;
}

HRESULT TestMultiFilter::GetMediaType(int iPosition, CMediaType* pMediaType, int)
{
    if (iPosition < 0) {
        return E_INVALIDARG;
    }
    if (iPosition > 0) {
        // This is a success code, so callers must compare it with S_OK to notice the end.
        return VFW_S_NO_MORE_ITEMS;
    }
    // The one type offered is the current type of input 0.
    return pMediaType->Set(InputPin(0)->CurrentMediaType());
}

HRESULT TestMultiFilter::EndOfStream(int nIndex)
{
    RaiseMax(m_maxConcurrentEos, ++m_concurrentEos);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_endOfStreams.push_back(nIndex);
    }
    HoldIfFirst(m_options.firstEndOfStream, m_firstEndOfStreamTaken);
    if (m_options.forwardControl) {
        // Sent once for each input that ends, not once for all.
        OutputPin(0)->DeliverEndOfStream();
    }
    --m_concurrentEos;
    return S_OK;
}

HRESULT TestMultiFilter::BeginFlush(int)
{
    ++m_beginFlushes;
    if (m_options.forwardControl) {
        OutputPin(0)->DeliverBeginFlush();
    }
    return S_OK;
}

HRESULT TestMultiFilter::EndFlush(int)
{
    ++m_endFlushes;
    if (m_options.forwardControl) {
        OutputPin(0)->DeliverEndFlush();
    }
    return S_OK;
}

STDMETHODIMP TestMultiFilter::Stop()
{
    if (m_options.stopBegun != nullptr) {
        // Set before the base class stops, so that a Receive waiting on this event can finish.
        SetEvent(m_options.stopBegun);
    }
    return CMultiIOBaseFilter::Stop();
}

std::vector<TestMultiFilter::ReceiveRecord> TestMultiFilter::Receives()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so a test can read it while other threads add records.
    return m_receives;
}

std::vector<int> TestMultiFilter::EndOfStreams()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_endOfStreams;
}
