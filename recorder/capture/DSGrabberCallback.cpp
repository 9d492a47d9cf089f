#include "DSGrabberCallback.h"

namespace {

const DWORD kSpinCount = 2000;

} // namespace

DSGrabberCallback::DSGrabberCallback() : m_pQueueBuffer(nullptr), m_bKeeping(true)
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
    LeaveCriticalSection(&m_csCallback);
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
    if (m_bKeeping && m_pQueueBuffer && length > 0)
        m_pQueueBuffer->Write(buffer, static_cast<int>(length));
    LeaveCriticalSection(&m_csCallback);
    return S_OK;
}
