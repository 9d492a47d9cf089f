/*
 * Records what arrives at an input pin and lets a test hold or observe the delivering thread.
 * Receive passes the base class checks, waits at the gate if it is closed, then stores a copy of
 * the sample. The recorded lists live in the sink under m_mutex, and three manual-reset events
 * connect the streaming thread with the test: gate open, Receive held, buffer asked for. Stopping
 * and flushing both open the gate, and it stays open until CloseGate.
 */
#include "TestSink.h"

namespace {

// The memory allocator, reporting each GetBuffer before it is passed on.
class WatchedAllocator final : public IMemAllocator {
public:
    WatchedAllocator(IMemAllocator* inner, HANDLE asked) : m_inner(inner), m_asked(asked)
    {
        m_inner->AddRef();
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMemAllocator)) {
            *ppv = static_cast<IMemAllocator*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override
    {
        return m_inner->SetProperties(pRequest, pActual);
    }
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override { return m_inner->GetProperties(pProps); }
    STDMETHODIMP Commit() override { return m_inner->Commit(); }
    STDMETHODIMP Decommit() override { return m_inner->Decommit(); }
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pStop,
                           DWORD flags) override
    {
        // Signalled before the inner call, since that call may block until a buffer is free.
        SetEvent(m_asked);
        return m_inner->GetBuffer(ppBuffer, pStart, pStop, flags);
    }
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override { return m_inner->ReleaseBuffer(pBuffer); }

private:
    virtual ~WatchedAllocator() { m_inner->Release(); }

    IMemAllocator* m_inner;
    HANDLE m_asked;
    // Starts at one: the creator's reference, which GetAllocator hands to m_pAllocator.
    std::atomic<ULONG> m_refs{1};
};

} // namespace

TestSinkPin::TestSinkPin(TestSink* pSink, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"TestSinkPin", pSink, pLock, phr, L"In"), m_pSink(pSink)
{
}

HRESULT TestSinkPin::CheckMediaType(const CMediaType*)
{
    return S_OK;
}

HRESULT TestSinkPin::Inactive()
{
    // Stopping lets a Receive waiting at the gate go.
    SetEvent(m_pSink->m_hGateOpen);
    return CBaseInputPin::Inactive();
}

STDMETHODIMP TestSinkPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr) {
        return E_POINTER;
    }
    {
        CAutoLock lock(m_pLock);
        // The watched allocator can be installed only while the pin has none. The base class then
        // finds m_pAllocator set and hands it out instead of making its own.
        if (m_pSink->m_bWatchRequests && m_pAllocator == nullptr) {
            IMemAllocator* inner = nullptr;
            HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IMemAllocator, reinterpret_cast<void**>(&inner));
            if (FAILED(hr)) {
                *ppAllocator = nullptr;
                return hr;
            }
            m_pAllocator = new WatchedAllocator(inner, m_pSink->m_hBufferAsked);
            // The wrapper took its own reference, so this drops the local one.
            inner->Release();
        }
    }
    return CBaseInputPin::GetAllocator(ppAllocator);
}

STDMETHODIMP TestSinkPin::Receive(IMediaSample* pSample)
{
    // The base class turns samples away while the pin is flushing or stopped; those are not
    // recorded.
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) {
        return hr;
    }
    // A zero timeout only looks at the gate, so m_hBlocked is set just when the thread is about to
    // wait.
    if (WaitForSingleObject(m_pSink->m_hGateOpen, 0) != WAIT_OBJECT_0) {
        SetEvent(m_pSink->m_hBlocked);
        WaitForSingleObject(m_pSink->m_hGateOpen, INFINITE);
        ResetEvent(m_pSink->m_hBlocked);
        // A sample that a flush let go is dropped without a record.
        if (IsFlushing()) {
            return S_FALSE;
        }
    }
    ReceivedSample record = ReceivedSampleOf(pSample);
    {
        // One lock covers both lists, so a sample and its event are added together.
        std::lock_guard<std::mutex> lock(m_pSink->m_mutex);
        m_pSink->m_samples.push_back(record);
        m_pSink->m_events.push_back("sample");
    }
    return m_pSink->m_receiveResult;
}

STDMETHODIMP TestSinkPin::ReceiveCanBlock()
{
    return m_pSink->m_receiveCanBlock;
}

STDMETHODIMP TestSinkPin::EndOfStream()
{
    // The gate is not consulted here, so end of stream is recorded even while the gate is closed.
    std::lock_guard<std::mutex> lock(m_pSink->m_mutex);
    m_pSink->m_eosThreads.push_back(GetCurrentThreadId());
    m_pSink->m_events.push_back("eos");
    return S_OK;
}

STDMETHODIMP TestSinkPin::BeginFlush()
{
    m_pSink->RecordEvent("begin-flush");
    // The base class sets the flushing state first; were the gate opened before it, a held Receive
    // could miss the flush and record its sample.
    HRESULT hr = CBaseInputPin::BeginFlush();
    ++m_pSink->m_beginFlushes;
    // A flush releases a Receive held at the gate.
    SetEvent(m_pSink->m_hGateOpen);
    return hr;
}

STDMETHODIMP TestSinkPin::EndFlush()
{
    ++m_pSink->m_endFlushes;
    m_pSink->RecordEvent("end-flush");
    return CBaseInputPin::EndFlush();
}

// The gate starts open and the other two events unset, so samples pass freely until CloseGate.
TestSink::TestSink(HRESULT receiveCanBlock)
    : CBaseFilter(L"TestSink", nullptr, &m_lock, GUID_NULL),
      m_pin(this, &m_lock, nullptr),
      m_receiveCanBlock(receiveCanBlock),
      m_hGateOpen(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      m_hBlocked(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hBufferAsked(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

TestSink::~TestSink()
{
    CloseHandle(m_hGateOpen);
    CloseHandle(m_hBlocked);
    CloseHandle(m_hBufferAsked);
}

TestSink* TestSink::Create(HRESULT receiveCanBlock)
{
    auto* pSink = new TestSink(receiveCanBlock);
    pSink->AddRef();
    return pSink;
}

std::vector<ReceivedSample> TestSink::Samples()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples;
}

std::vector<DWORD> TestSink::EndOfStreamThreads()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_eosThreads;
}

std::vector<std::string> TestSink::Events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

// Leaves the gate, the buffer request event and the Receive answer as they are.
void TestSink::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.clear();
    m_eosThreads.clear();
    m_events.clear();
    m_beginFlushes = 0;
    m_endFlushes = 0;
}

void TestSink::RecordEvent(const char* kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(kind);
}

void TestSink::CloseGate()
{
    ResetEvent(m_hGateOpen);
}

void TestSink::OpenGate()
{
    SetEvent(m_hGateOpen);
}

bool TestSink::WaitUntilBlocked(DWORD timeoutMs)
{
    return WaitForSingleObject(m_hBlocked, timeoutMs) == WAIT_OBJECT_0;
}

bool TestSink::WaitForBufferRequest(DWORD timeoutMs)
{
    return WaitForSingleObject(m_hBufferAsked, timeoutMs) == WAIT_OBJECT_0;
}

// The event stays set after a request, so without this call a later WaitForBufferRequest would
// return true at once for an old one.
void TestSink::ForgetBufferRequests()
{
    ResetEvent(m_hBufferAsked);
}
