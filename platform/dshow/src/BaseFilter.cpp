/*
 * Keeps a filter's run state, clock, graph membership and name, and carries state changes to its
 * connected pins. Stop, Pause and Run hold m_pLock while they walk the pins by GetPinCount and
 * GetPin; a Run from the stopped state goes through Pause first. The clock is held by a counted
 * reference, the graph and its event sink are not. StreamTime combines the clock with the start
 * time stored by Run, and NotifyEvent passes events to the sink that JoinFilterGraph found.
 */
#include "BaseFilter.h"

#include <cwchar>
#include <new>

#include <uuids.h>
#include <vfwmsgs.h>

#include "BasePin.h"
#include "Enumerators.h"
#include "Registration.h"

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk),
      m_State(State_Stopped),
      m_pClock(nullptr),
      m_tStart(0),
      m_clsid(clsid),
      m_pLock(pLock),
      m_pName(nullptr),
      m_pGraph(nullptr),
      m_pSink(nullptr),
      m_PinVersion(1)
{
}

// The HRESULT pointer is ignored, so the caller's value stays as it was.
CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(pName, pUnk, pLock, clsid)
{
}

CBaseFilter::~CBaseFilter()
{
    delete[] m_pName;
    // Only the clock is released here; m_pGraph and m_pSink carry no reference of this filter.
    if (m_pClock != nullptr) {
        m_pClock->Release();
    }
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IBaseFilter)) {
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IMediaFilter)) {
        return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IPersist)) {
        return GetInterface(static_cast<IPersist*>(this), ppv);
    }
    // IAMovieSetup is a base apart from the IBaseFilter chain, so the cast is needed to give the
    // caller the right vtable.
    if (IsEqualIID(riid, IID_IAMovieSetup)) {
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Time since the stream started, in units of 100 ns: with the clock at 50,000,000 and m_tStart at
// 30,000,000 the result is 20,000,000, or 2 seconds. Without a clock the call fails and rtStream
// is untouched.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& rtStream)
{
    CAutoLock lock(m_pLock);
    if (m_pClock == nullptr) {
        return VFW_E_NO_CLOCK;
    }
    HRESULT hr = m_pClock->GetTime(&rtStream);
    if (FAILED(hr)) {
        return hr;
    }
    rtStream -= m_tStart;
    return S_OK;
}

LONG CBaseFilter::GetPinVersion()
{
    return m_PinVersion;
}

void CBaseFilter::IncrementPinVersion()
{
    InterlockedIncrement(&m_PinVersion);
}

const AMOVIESETUP_FILTER* CBaseFilter::GetSetupData()
{
    return nullptr;
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID)
{
    if (pClsID == nullptr) {
        return E_POINTER;
    }
    *pClsID = m_clsid;
    return S_OK;
}

// The timeout is ignored because Stop, Pause and Run finish their work before they return, so
// there is no transition to wait for.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* State)
{
    if (State == nullptr) {
        return E_POINTER;
    }
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lock(m_pLock);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot destroy it in between. Null is allowed and leaves the filter without a clock.
    if (pClock != nullptr) {
        pClock->AddRef();
    }
    if (m_pClock != nullptr) {
        m_pClock->Release();
    }
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (pClock == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    if (m_pClock != nullptr) {
        m_pClock->AddRef();
    }
    return S_OK;
}

// Goes on through all pins even when one fails, and ends in the stopped state either way; the
// first failure is what the caller gets. m_State changes last, so the pins still see an active
// filter while Inactive runs.
STDMETHODIMP CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT hrResult = S_OK;
    if (m_State != State_Stopped) {
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pPin = GetPin(i);
            if (pPin != nullptr && pPin->IsConnected()) {
                HRESULT hr = pPin->Inactive();
                if (FAILED(hr) && SUCCEEDED(hrResult)) {
                    hrResult = hr;
                }
            }
        }
    }
    m_State = State_Stopped;
    return hrResult;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Pins are activated only on the way up from stopped. Coming from running, they are already
    // active and just the state changes.
    if (m_State == State_Stopped) {
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pPin = GetPin(i);
            if (pPin != nullptr && pPin->IsConnected()) {
                HRESULT hr = pPin->Active();
                // The first pin that fails ends the transition, with m_State still stopped.
                if (FAILED(hr)) {
                    return hr;
                }
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    // Stored before any pin runs, so a pin that asks for StreamTime from its Run already gets the
    // new base.
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        // Pause takes m_pLock again on this thread, so the lock has to be re-entrant.
        HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (m_State != State_Running) {
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pPin = GetPin(i);
            if (pPin != nullptr && pPin->IsConnected()) {
                HRESULT hr = pPin->Run(tStart);
                if (FAILED(hr)) {
                    return hr;
                }
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (ppEnum == nullptr) {
        return E_POINTER;
    }
    *ppEnum = new (std::nothrow) CEnumPins(this);
    if (*ppEnum == nullptr) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Ids are pin names, the same strings CBasePin::QueryId gives out. The first match in index order
// wins, so two pins of one filter need different names to be found. The caller owns a reference to
// the returned pin.
STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (ppPin == nullptr || Id == nullptr) {
        return E_POINTER;
    }
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* pPin = GetPin(i);
        if (pPin != nullptr && std::wcscmp(pPin->Name(), Id) == 0) {
            *ppPin = pPin;
            pPin->AddRef();
            return S_OK;
        }
    }
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (pInfo == nullptr) {
        return E_POINTER;
    }
    if (m_pName != nullptr) {
        wcsncpy(pInfo->achName, m_pName, MAX_FILTER_NAME - 1);
        // wcsncpy writes no terminator when the name fills the space, so a long name is cut and
        // closed here.
        pInfo->achName[MAX_FILTER_NAME - 1] = L'\0';
    } else {
        pInfo->achName[0] = L'\0';
    }
    pInfo->pGraph = m_pGraph;
    // The caller receives a counted graph pointer and has to release it, unlike the weak one kept
    // in m_pGraph.
    if (m_pGraph != nullptr) {
        m_pGraph->AddRef();
    }
    return S_OK;
}

// A null graph means the filter is leaving: graph and sink are cleared, and the name is replaced
// by pName or dropped. If copying the name fails, the graph pointers have already been changed.
STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    m_pGraph = pGraph;
    m_pSink = nullptr;
    if (pGraph != nullptr) {
        // Weak, like the graph pointer: the graph outlives its membership of this filter.
        if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&m_pSink)))) {
            m_pSink->Release();
        }
    }
    delete[] m_pName;
    m_pName = nullptr;
    if (pName != nullptr) {
        size_t length = std::wcslen(pName) + 1;
        m_pName = new (std::nothrow) WCHAR[length];
        if (m_pName == nullptr) {
            return E_OUTOFMEMORY;
        }
        std::wmemcpy(m_pName, pName, length);
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*)
{
    return E_NOTIMPL;
}

// S_FALSE tells the caller there was nothing to register, as with the default GetSetupData.
STDMETHODIMP CBaseFilter::Register()
{
    const AMOVIESETUP_FILTER* pSetup = GetSetupData();
    if (pSetup == nullptr) {
        return S_FALSE;
    }
    return AMovieSetupRegisterFilter2(pSetup, TRUE);
}

STDMETHODIMP CBaseFilter::Unregister()
{
    const AMOVIESETUP_FILTER* pSetup = GetSetupData();
    if (pSetup == nullptr) {
        return S_FALSE;
    }
    return AMovieSetupRegisterFilter2(pSetup, FALSE);
}

BOOL CBaseFilter::IsActive()
{
    CAutoLock lock(m_pLock);
    return m_State != State_Stopped;
}

// Reads the state without m_pLock, so a streaming thread that asks by way of CheckStreaming does
// not wait for a Stop in progress.
BOOL CBaseFilter::IsStopped()
{
    return m_State == State_Stopped;
}

FILTER_STATE CBaseFilter::State()
{
    return m_State;
}

// E_NOTIMPL is the answer outside a graph, or in one whose graph object offers no IMediaEventSink.
HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    if (m_pSink == nullptr) {
        return E_NOTIMPL;
    }
    return m_pSink->Notify(EventCode, EventParam1, EventParam2);
}
