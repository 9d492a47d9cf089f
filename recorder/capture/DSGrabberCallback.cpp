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
      m_delivery(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    InitializeCriticalSectionAndSpinCount(&m_csCallback, kSpinCount);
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
    if (m_bytesPerSecond > 0) {
        const LONGLONG position = ClockPosition();
        const bool open = !m_stretches.empty() && m_stretches.back().until == kOpen;
        if (!keeping && open)
            m_stretches.back().until = std::max(m_stretches.back().from, position);
        else if (keeping && !open)
            m_stretches.push_back(Stretch{position, kOpen});
    }
    LeaveCriticalSection(&m_csCallback);
}

LONGLONG DSGrabberCallback::ClockPosition() const
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const double seconds = static_cast<double>(now.QuadPart - m_clockStart.QuadPart) / frequency.QuadPart;
    const LONGLONG bytes = static_cast<LONGLONG>(seconds * m_bytesPerSecond);
    return bytes - bytes % m_blockAlign;
}

void DSGrabberCallback::StartClock(DWORD bytesPerSecond, WORD blockAlign)
{
    EnterCriticalSection(&m_csCallback);
    QueryPerformanceCounter(&m_clockStart);
    m_bytesPerSecond = bytesPerSecond;
    m_blockAlign = blockAlign ? blockAlign : 1;
    m_delivered = 0;
    m_stretches.clear();
    if (m_bKeeping)
        m_stretches.push_back(Stretch{0, kOpen});
    LeaveCriticalSection(&m_csCallback);
}

bool DSGrabberCallback::KeepUntilNow(DWORD timeoutMs)
{
    // Elapsed time as a difference of tick counts, which stays right across their wrap.
    const DWORD start = GetTickCount();
    EnterCriticalSection(&m_csCallback);
    LONGLONG limit = 0;
    if (m_bytesPerSecond > 0 && !m_stretches.empty()) {
        Stretch& last = m_stretches.back();
        if (last.until == kOpen)
            last.until = std::max(last.from, ClockPosition());
        limit = last.until;
    }
    // Woken by BufferCB at each delivery, and bounded by the time-out.
    while (m_delivered < limit) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs || !m_delivery)
            break;
        LeaveCriticalSection(&m_csCallback);
        const DWORD woken = WaitForSingleObject(m_delivery.get(), timeoutMs - elapsed);
        EnterCriticalSection(&m_csCallback);
        if (woken != WAIT_OBJECT_0)
            break;
    }
    const bool reached = m_delivered >= limit;
    LeaveCriticalSection(&m_csCallback);
    return reached;
}

void DSGrabberCallback::KeepStretches(const BYTE* buffer, LONGLONG position, LONGLONG length)
{
    for (const Stretch& stretch : m_stretches) {
        const LONGLONG from = std::max(position, stretch.from);
        const LONGLONG until = stretch.until == kOpen ? position + length : std::min(position + length, stretch.until);
        if (until > from)
            m_pQueueBuffer->Write(buffer + (from - position), static_cast<int>(until - from));
    }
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
    if (m_bytesPerSecond > 0) {
        if (m_pQueueBuffer && length > 0)
            KeepStretches(buffer, position, length);
        if (m_delivery)
            SetEvent(m_delivery.get());
    } else if (m_bKeeping && m_pQueueBuffer && length > 0) {
        m_pQueueBuffer->Write(buffer, static_cast<int>(length));
    }
    LeaveCriticalSection(&m_csCallback);
    return S_OK;
}
