#include "TestSink.h"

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

STDMETHODIMP TestSinkPin::Receive(IMediaSample* pSample)
{
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) {
        return hr;
    }
    if (WaitForSingleObject(m_pSink->m_hGateOpen, 0) != WAIT_OBJECT_0) {
        SetEvent(m_pSink->m_hBlocked);
        WaitForSingleObject(m_pSink->m_hGateOpen, INFINITE);
        ResetEvent(m_pSink->m_hBlocked);
        if (IsFlushing()) {
            return S_FALSE;
        }
    }
    ReceivedSample record = ReceivedSampleOf(pSample);
    {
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
    std::lock_guard<std::mutex> lock(m_pSink->m_mutex);
    m_pSink->m_eosThreads.push_back(GetCurrentThreadId());
    m_pSink->m_events.push_back("eos");
    return S_OK;
}

STDMETHODIMP TestSinkPin::BeginFlush()
{
    m_pSink->RecordEvent("begin-flush");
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

TestSink::TestSink(HRESULT receiveCanBlock)
    : CBaseFilter(L"TestSink", nullptr, &m_lock, GUID_NULL),
      m_pin(this, &m_lock, nullptr),
      m_receiveCanBlock(receiveCanBlock),
      m_hGateOpen(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      m_hBlocked(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

TestSink::~TestSink()
{
    CloseHandle(m_hGateOpen);
    CloseHandle(m_hBlocked);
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
