/*
 * Negotiates and holds the connection between two pins. Connect on one pin picks candidate types
 * through AgreeMediaType and TryMediaTypes, and AttemptConnection offers each to the other pin's
 * ReceiveConnection. Both sides go through CheckConnect, CheckMediaType, SetMediaType and
 * CompleteConnect in that order, with BreakConnect as the undo step on failure. Connecting and
 * disconnecting hold m_pLock, and m_Connected is a counted reference whose presence means
 * connected. A pin has no lifetime of its own, as its references are counted on the filter.
 */
#include "BasePin.h"

#include <cstring>
#include <cwchar>
#include <new>

#include <vfwmsgs.h>

#include "BaseFilter.h"
#include "Enumerators.h"

// The default segment is open-ended: from 0 to the largest time at normal rate, until NewSegment
// says otherwise. Lack of memory for the name is reported through phr, which is otherwise left
// alone.
CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName, PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr),
      m_pName(nullptr),
      m_Connected(nullptr),
      m_dir(dir),
      m_pLock(pLock),
      m_bRunTimeError(false),
      m_bCanReconnectWhenActive(false),
      m_bTryMyTypesFirst(false),
      m_pFilter(pFilter),
      m_pQSink(nullptr),
      m_TypeVersion(1),
      m_tStart(0),
      m_tStop(MAXLONGLONG),
      m_dRate(1.0)
{
    if (pName != nullptr) {
        size_t length = std::wcslen(pName) + 1;
        m_pName = new (std::nothrow) WCHAR[length];
        if (m_pName != nullptr) {
            std::wmemcpy(m_pName, pName, length);
        } else if (phr != nullptr) {
            *phr = E_OUTOFMEMORY;
        }
    }
}

CBasePin::~CBasePin()
{
    delete[] m_pName;
    if (m_Connected != nullptr) {
        m_Connected->Release();
    }
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IPin)) {
        return GetInterface(static_cast<IPin*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IQualityControl)) {
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Holding a pin keeps its whole filter alive, so the filter has to own its pins and destroy them
// itself. Two connected pins of this class therefore keep each other's filters alive until they
// are disconnected.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef()
{
    return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease()
{
    return m_pFilter->Release();
}

HRESULT CBasePin::Active()
{
    return S_OK;
}

HRESULT CBasePin::Inactive()
{
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME)
{
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt)
{
    return m_mt.Set(*pmt);
}

// Only pins of opposite direction can connect. Overrides may acquire resources here, because
// BreakConnect follows if this or a later step fails.
HRESULT CBasePin::CheckConnect(IPin* pPin)
{
    PIN_DIRECTION dir;
    HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr)) {
        return hr;
    }
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}

// The base offers no types. VFW_S_NO_MORE_ITEMS is a success code, so callers have to test for
// S_OK to know that a type was filled in.
HRESULT CBasePin::GetMediaType(int iPosition, CMediaType*)
{
    return iPosition < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

LONG CBasePin::GetMediaTypeVersion()
{
    return m_TypeVersion;
}

void CBasePin::IncrementTypeVersion()
{
    InterlockedIncrement(&m_TypeVersion);
}

BOOL CBasePin::IsStopped()
{
    return m_pFilter->IsStopped();
}

// A pin that is already connected is refused even when m_bCanReconnectWhenActive is set; that flag
// only lifts the demand for a stopped filter.
HRESULT CBasePin::CanConnectNow()
{
    if (m_Connected != nullptr) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped() && !m_bCanReconnectWhenActive) {
        return VFW_E_NOT_STOPPED;
    }
    return S_OK;
}

// The lock is held through the whole negotiation, including the calls into the other pin. The type
// is optional and may be partial, in which case it filters the candidates.
STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (pReceivePin == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    HRESULT hr = CanConnectNow();
    if (FAILED(hr)) {
        return hr;
    }
    CMediaType partial;
    if (pmt != nullptr) {
        hr = partial.Set(*pmt);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return AgreeMediaType(pReceivePin, pmt != nullptr ? &partial : nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt)
{
    // A complete type leaves nothing to choose, so it is tried once and its result is final.
    if (pmt != nullptr && !pmt->IsPartiallySpecified()) {
        return AttemptConnection(pReceivePin, pmt);
    }
    // Try the types of both pins, the receiving pin's first unless this pin prefers its own.
    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int round = 0; round < 2; ++round) {
        // With m_bTryMyTypesFirst false, round 0 compares true with false and takes the receiving
        // pin's types, and round 1 takes this pin's. With the flag set the two rounds swap.
        bool mine = (round == 0) == m_bTryMyTypesFirst;
        IEnumMediaTypes* pEnum = nullptr;
        HRESULT hr = mine ? EnumMediaTypes(&pEnum) : pReceivePin->EnumMediaTypes(&pEnum);
        if (SUCCEEDED(hr) && pEnum != nullptr) {
            hr = TryMediaTypes(pReceivePin, pmt, pEnum);
            pEnum->Release();
            if (SUCCEEDED(hr)) {
                return S_OK;
            }
            // A more telling failure than "no type" is kept for the caller.
            if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED) {
                hrFailure = hr;
            }
        }
    }
    return hrFailure;
}

// Walks the enumerator until one type connects. When the list ends, the result is the error of the
// last attempt, or VFW_E_NO_ACCEPTABLE_TYPES if no candidate passed the filter.
HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum)
{
    HRESULT hr = pEnum->Reset();
    if (FAILED(hr)) {
        return hr;
    }
    // S_OK stands for "nothing attempted yet" and is never returned as such.
    HRESULT hrFailure = S_OK;
    for (;;) {
        AM_MEDIA_TYPE* pMediaType = nullptr;
        ULONG fetched = 0;
        hr = pEnum->Next(1, &pMediaType, &fetched);
        if (hr != S_OK || fetched != 1) {
            return SUCCEEDED(hrFailure) ? VFW_E_NO_ACCEPTABLE_TYPES : hrFailure;
        }
        CMediaType candidate;
        HRESULT hrCopy = candidate.Set(*pMediaType);
        // Next hands over ownership of the structure, so it is freed as soon as the copy is made,
        // before the copy's result is looked at.
        DeleteMediaType(pMediaType);
        if (FAILED(hrCopy)) {
            return hrCopy;
        }
        if (pmt == nullptr || candidate.MatchesPartial(pmt)) {
            hr = AttemptConnection(pReceivePin, &candidate);
            if (SUCCEEDED(hr)) {
                return hr;
            }
            hrFailure = hr;
        }
    }
}

// Makes one try with one type and leaves the pin unconnected if it fails, so TryMediaTypes can go
// straight on to the next candidate. The caller has to hold m_pLock.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt)
{
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    // CheckMediaType may refuse with S_FALSE, which is turned into an error so that SUCCEEDED in
    // the callers does not take it for a connection.
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    // Set before the remaining steps, so overrides of SetMediaType and CompleteConnect already see
    // the peer.
    m_Connected = pReceivePin;
    m_Connected->AddRef();
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
        hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(pReceivePin);
            if (SUCCEEDED(hr)) {
                return hr;
            }
            // The other pin completed its side in ReceiveConnection, so it has to be told to let
            // go; otherwise it would stay connected to a pin that gave up.
            pReceivePin->Disconnect();
        }
    }
    BreakConnect();
    if (m_Connected != nullptr) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    // A refusal without an error code still has to fail the connection.
    return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
}

// The receiving half of AttemptConnection, called by the connecting pin. It repeats the checks
// from this pin's view but never calls back to connect, and it undoes its own half on failure.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (pConnector == nullptr || pmt == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    HRESULT hr = CanConnectNow();
    if (FAILED(hr)) {
        return hr;
    }
    hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    // The caller's type is only borrowed, so it is copied before the checks and SetMediaType use
    // it.
    CMediaType type;
    hr = type.Set(*pmt);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(&type);
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = pConnector;
    m_Connected->AddRef();
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
    }
    // BreakConnect runs while m_Connected is still set, so an override can still reach the peer.
    BreakConnect();
    m_Connected->Release();
    m_Connected = nullptr;
    return hr;
}

// Ends this pin's side only; the peer keeps its reference until its own Disconnect is called.
STDMETHODIMP CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    return DisconnectInternal();
}

// Leaves out the check for a stopped filter, so callers have to make it and hold m_pLock. S_FALSE
// means there was no connection, and a failing BreakConnect leaves the connection in place.
HRESULT CBasePin::DisconnectInternal()
{
    if (m_Connected == nullptr) {
        return S_FALSE;
    }
    HRESULT hr = BreakConnect();
    if (FAILED(hr)) {
        return hr;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

// When unconnected, the output is set to null along with the error. Otherwise the caller gets a
// reference to release.
STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin)
{
    if (pPin == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    *pPin = m_Connected;
    if (m_Connected == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (m_Connected == nullptr) {
        // Zeroed so that the caller can free the structure in the usual way even after the error.
        std::memset(pmt, 0, sizeof(*pmt));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (pInfo == nullptr) {
        return E_POINTER;
    }
    // The caller receives a counted filter pointer and has to release it.
    pInfo->pFilter = static_cast<IBaseFilter*>(m_pFilter);
    m_pFilter->AddRef();
    if (m_pName != nullptr) {
        wcsncpy(pInfo->achName, m_pName, MAX_PIN_NAME - 1);
        pInfo->achName[MAX_PIN_NAME - 1] = L'\0';
    } else {
        pInfo->achName[0] = L'\0';
    }
    pInfo->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    if (pPinDir == nullptr) {
        return E_POINTER;
    }
    *pPinDir = m_dir;
    return S_OK;
}

// The id is the pin's name, which CBaseFilter::FindPin matches against. It is returned in
// CoTaskMemAlloc memory that the caller frees; a pin named "In" needs 3 characters, or 6 bytes
// with the terminator.
STDMETHODIMP CBasePin::QueryId(LPWSTR* Id)
{
    if (Id == nullptr) {
        return E_POINTER;
    }
    LPCWSTR name = m_pName != nullptr ? m_pName : L"";
    size_t bytes = (std::wcslen(name) + 1) * sizeof(WCHAR);
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*Id == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*Id, name, bytes);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr) {
        return E_POINTER;
    }
    CMediaType type;
    HRESULT hr = type.Set(*pmt);
    if (FAILED(hr)) {
        return hr;
    }
    // QueryAccept answers yes or no; a failure code means no.
    return CheckMediaType(&type) == S_OK ? S_OK : S_FALSE;
}

// No AddRef follows the creation, so the enumerator has to start out with the caller's reference.
STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (ppEnum == nullptr) {
        return E_POINTER;
    }
    *ppEnum = new (std::nothrow) CEnumMediaTypes(this);
    return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

// Accepts the event and passes nothing on; a filter with outputs has to forward it in an override.
STDMETHODIMP CBasePin::EndOfStream()
{
    return S_OK;
}

// Only records the values for this pin and does not send them downstream. m_pLock is not taken.
STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

// The base handles no quality messages and does not forward them to m_pQSink either.
STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc)
{
    // Weak: the sink is the pin's upstream neighbour, which outlives the setting.
    CAutoLock lock(m_pLock);
    m_pQSink = piqc;
    return S_OK;
}
