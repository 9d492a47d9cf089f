#pragma once
// The pin and media-type enumerators a filter and its pins hand out. Both notice when the
// filter's pin set or the pin's type list changed and then answer VFW_E_ENUM_OUT_OF_SYNC
// until Reset.

#include <windows.h>
#include <strmif.h>

class CBaseFilter;
class CBasePin;

// What both have in common: the reference count, the reference on the object whose items
// they list, the position and the version last seen, and Next and Clone. Derived supplies
// CurrentVersion() and Fetch(pItem), which takes the item at the position and moves past it,
// or says false at the end.
template <class Derived, class Interface, class Owner, class Item>
class CEnumerator : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cItems, Item* pItems, ULONG* pcFetched) override;
    STDMETHODIMP Clone(Interface** ppEnum) override;

protected:
    explicit CEnumerator(Owner* pOwner);
    virtual ~CEnumerator();

    bool AreWeOutOfSync() const;

    Owner* m_pOwner; // referenced
    int m_Position = 0;
    LONG m_Version = 0;

private:
    volatile LONG m_cRef = 1;
};

class CEnumPins : public CEnumerator<CEnumPins, IEnumPins, CBaseFilter, IPin*> {
public:
    explicit CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins = nullptr);

    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;

private:
    friend class CEnumerator<CEnumPins, IEnumPins, CBaseFilter, IPin*>;
    LONG CurrentVersion() const;
    bool Fetch(IPin** ppPin);

    int m_PinCount = 0;
};

class CEnumMediaTypes : public CEnumerator<CEnumMediaTypes, IEnumMediaTypes, CBasePin, AM_MEDIA_TYPE*> {
public:
    explicit CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes = nullptr);

    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;

private:
    friend class CEnumerator<CEnumMediaTypes, IEnumMediaTypes, CBasePin, AM_MEDIA_TYPE*>;
    LONG CurrentVersion() const;
    bool Fetch(AM_MEDIA_TYPE** ppMediaType);
};
