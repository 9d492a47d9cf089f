#include "DSGrabberCallback.h"

#include <algorithm>

namespace {

const DWORD kSpinCount = 2000;

} // namespace

DSGrabberCallback::DSGrabberCallback()
    : m_pQueueBuffer(nullptr),
      m_bKeeping(true),
      m_clockStart(),
      m_bytesPerSecond(0),
      m_blockAlign(1),
      m_delivered(0),
      m_keepLimit(-1)
{
    InitializeCriticalSectionAndSpinCount(&m_csCallback, kSpinCount);
    InitializeConditionVariable(&m_limitReached);
    m_pQueueBuffer = new CQueueBuffer(kRingBufferSize);
}

DSGrabberCallback::~DSGrabberCallback()
{
    delete m_pQueueBuffer;
    m_pQueueBuffer = nullptr;
    DeleteCriticalSection(&m_csCallback);
}

void DSGrabberCallback::SetKeeping(bool keeping)
{
    EnterCriticalSection(&m_csCallback);
    m_bKeeping = keeping;
    LeaveCriticalSection(&m_csCallback);
}

void DSGrabberCallback::StartClock(DWORD bytesPerSecond, WORD blockAlign)
{
    EnterCriticalSection(&m_csCallback);
    QueryPerformanceCounter(&m_clockStart);
    m_bytesPerSecond = bytesPerSecond;
    m_blockAlign = blockAlign ? blockAlign : 1;
    m_delivered = 0;
    m_keepLimit = -1;
    LeaveCriticalSection(&m_csCallback);
}

bool DSGrabberCallback::KeepUntilNow(DWORD timeoutMs)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    EnterCriticalSection(&m_csCallback);
    if (m_bytesPerSecond > 0) {
        const double seconds = static_cast<double>(now.QuadPart - m_clockStart.QuadPart) / frequency.QuadPart;
        const LONGLONG bytes = static_cast<LONGLONG>(seconds * m_bytesPerSecond);
        m_keepLimit = bytes - bytes % m_blockAlign;
    }
    // Woken by BufferCB each time the count reaches the limit, and bounded by the deadline.
    bool reached = true;
    while (m_keepLimit >= 0 && m_delivered < m_keepLimit) {
        const ULONGLONG tick = GetTickCount64();
        if (tick >= deadline || !SleepConditionVariableCS(&m_limitReached, &m_csCallback,
                                                          static_cast<DWORD>(deadline - tick))) {
            reached = m_delivered >= m_keepLimit;
            break;
        }
    }
    LeaveCriticalSection(&m_csCallback);
    return reached;
}

STDMETHODIMP DSGrabberCallback::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_ISampleGrabberCB) || IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) DSGrabberCallback::AddRef()
{
    return 2;
}

STDMETHODIMP_(ULONG) DSGrabberCallback::Release()
{
    return 1;
}

STDMETHODIMP DSGrabberCallback::SampleCB(double, IMediaSample*)
{
    return S_OK;
}

STDMETHODIMP DSGrabberCallback::BufferCB(double, BYTE* buffer, long length)
{
    if (!buffer)
        return E_POINTER;
    EnterCriticalSection(&m_csCallback);
    const LONGLONG position = m_delivered;
    if (length > 0)
        m_delivered += length;
    LONGLONG kept = length;
    if (m_keepLimit >= 0)
        kept = std::max<LONGLONG>(0, std::min<LONGLONG>(length, m_keepLimit - position));
    if (m_bKeeping && m_pQueueBuffer && kept > 0)
        m_pQueueBuffer->Write(buffer, static_cast<int>(kept));
    if (m_keepLimit >= 0 && m_delivered >= m_keepLimit)
        WakeAllConditionVariable(&m_limitReached);
    LeaveCriticalSection(&m_csCallback);
    return S_OK;
}
