/*
 * Walks a filter's pins or a pin's media types for COM callers. One template does the reference
 * counting, Next and Clone, and casts itself to Derived to reach the Fetch and CurrentVersion that
 * differ. Each enumerator remembers its owner's version; once the owner's moves on, Next, Skip and
 * Clone return VFW_E_ENUM_OUT_OF_SYNC until Reset takes the new one. m_Position is the index of
 * the next item to hand out.
 */
#include "Enumerators.h"

#include <new>

#include <vfwmsgs.h>

#include "BaseFilter.h"
#include "BasePin.h"

template <class Derived, class Interface, class Owner, class Item>
CEnumerator<Derived, Interface, Owner, Item>::CEnumerator(Owner* pOwner) : m_pOwner(pOwner)
{
    // This reference keeps the owner alive as long as the enumerator, since Fetch and the version
    // checks call into it.
    m_pOwner->AddRef();
}

template <class Derived, class Interface, class Owner, class Item>
CEnumerator<Derived, Interface, Owner, Item>::~CEnumerator()
{
    m_pOwner->Release();
}

template <class Derived, class Interface, class Owner, class Item>
STDMETHODIMP CEnumerator<Derived, Interface, Owner, Item>::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(Interface))) {
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

template <class Derived, class Interface, class Owner, class Item>
STDMETHODIMP_(ULONG) CEnumerator<Derived, Interface, Owner, Item>::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

template <class Derived, class Interface, class Owner, class Item>
STDMETHODIMP_(ULONG) CEnumerator<Derived, Interface, Owner, Item>::Release()
{
    // The count is kept in a local because m_cRef is gone once the object is deleted.
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

template <class Derived, class Interface, class Owner, class Item>
bool CEnumerator<Derived, Interface, Owner, Item>::AreWeOutOfSync() const
{
    return static_cast<const Derived*>(this)->CurrentVersion() != m_Version;
}

// Returns S_OK only when the full number was fetched. Asking for 5 with 3 left fills three slots,
// reports 3 and returns S_FALSE; those three still belong to the caller.
template <class Derived, class Interface, class Owner, class Item>
STDMETHODIMP CEnumerator<Derived, Interface, Owner, Item>::Next(ULONG cItems, Item* pItems, ULONG* pcFetched)
{
    if (pItems == nullptr) {
        return E_POINTER;
    }
    // Without pcFetched a caller could not tell how many of several slots were filled; for a
    // single item the return code says it.
    if (pcFetched == nullptr && cItems > 1) {
        return E_INVALIDARG;
    }
    if (pcFetched != nullptr) {
        *pcFetched = 0;
    }
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG fetched = 0;
    while (fetched < cItems && static_cast<Derived*>(this)->Fetch(&pItems[fetched])) {
        ++fetched;
    }
    if (pcFetched != nullptr) {
        *pcFetched = fetched;
    }
    return fetched == cItems ? S_OK : S_FALSE;
}

template <class Derived, class Interface, class Owner, class Item>
STDMETHODIMP CEnumerator<Derived, Interface, Owner, Item>::Clone(Interface** ppEnum)
{
    if (ppEnum == nullptr) {
        return E_POINTER;
    }
    if (AreWeOutOfSync()) {
        *ppEnum = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *ppEnum = new (std::nothrow) Derived(m_pOwner, static_cast<const Derived*>(this));
    // The clone goes out without an AddRef, so the count it starts with has to stand for the
    // caller's reference.
    return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The template bodies live in this source file, so each enumerator type needs its instantiation
// here for other sources to link against.
template class CEnumerator<CEnumPins, IEnumPins, CBaseFilter, IPin*>;
template class CEnumerator<CEnumMediaTypes, IEnumMediaTypes, CBasePin, AM_MEDIA_TYPE*>;

CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins) : CEnumerator(pFilter)
{
    if (pEnumPins != nullptr) {
        // A clone carries on from the same place and under the same version, so it goes out of
        // sync together with its source.
        m_Position = pEnumPins->m_Position;
        m_PinCount = pEnumPins->m_PinCount;
        m_Version = pEnumPins->m_Version;
    } else {
        m_Version = m_pOwner->GetPinVersion();
        m_PinCount = m_pOwner->GetPinCount();
    }
}

LONG CEnumPins::CurrentVersion() const
{
    return m_pOwner->GetPinVersion();
}

bool CEnumPins::Fetch(IPin** ppPin)
{
    if (m_Position >= m_PinCount) {
        return false;
    }
    CBasePin* pPin = m_pOwner->GetPin(m_Position++);
    if (pPin == nullptr) {
        return false;
    }
    *ppPin = pPin;
    // This reference belongs to the caller of Next, who must release the pin.
    pPin->AddRef();
    return true;
}

// Moves by the whole number or not at all: with 3 pins and the position at 1, Skip(3) returns
// S_FALSE and stays at 1. The media type version below differs in this.
STDMETHODIMP CEnumPins::Skip(ULONG cPins)
{
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG left = static_cast<ULONG>(m_PinCount - m_Position);
    if (cPins > left) {
        return S_FALSE;
    }
    m_Position += static_cast<int>(cPins);
    return S_OK;
}

// The count is read again together with the version, as a changed version can mean a different
// number of pins.
STDMETHODIMP CEnumPins::Reset()
{
    m_Version = m_pOwner->GetPinVersion();
    m_PinCount = m_pOwner->GetPinCount();
    m_Position = 0;
    return S_OK;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes) : CEnumerator(pPin)
{
    if (pEnumMediaTypes != nullptr) {
        m_Position = pEnumMediaTypes->m_Position;
        m_Version = pEnumMediaTypes->m_Version;
    } else {
        m_Version = m_pOwner->GetMediaTypeVersion();
    }
}

LONG CEnumMediaTypes::CurrentVersion() const
{
    return m_pOwner->GetMediaTypeVersion();
}

// No count is kept; any answer but S_OK from the pin ends the list. The caller gets a heap copy to
// free with DeleteMediaType, and the position moves only once that copy exists, so a failed
// allocation loses no item.
bool CEnumMediaTypes::Fetch(AM_MEDIA_TYPE** ppMediaType)
{
    CMediaType type;
    if (m_pOwner->GetMediaType(m_Position, &type) != S_OK) {
        return false;
    }
    AM_MEDIA_TYPE* pCopy = CreateMediaType(&type);
    if (pCopy == nullptr) {
        return false;
    }
    *ppMediaType = pCopy;
    ++m_Position;
    return true;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    // The end can only be found by asking for each type in turn, so a skip past it leaves the
    // position at the end and returns S_FALSE.
    while (cMediaTypes > 0) {
        CMediaType type;
        if (m_pOwner->GetMediaType(m_Position, &type) != S_OK) {
            return S_FALSE;
        }
        ++m_Position;
        --cMediaTypes;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    m_Position = 0;
    m_Version = m_pOwner->GetMediaTypeVersion();
    return S_OK;
}
