#pragma once
// The pin and media-type enumerators a filter and its pins hand out. Both notice when the
// filter's pin set or the pin's type list changed and then answer VFW_E_ENUM_OUT_OF_SYNC
// until Reset.

#include <windows.h>
#include <strmif.h>

class CBaseFilter;
class CBasePin;

class CEnumPins : public IEnumPins {
public:
    explicit CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins = nullptr);
    virtual ~CEnumPins();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    bool AreWeOutOfSync() const;

    volatile LONG m_cRef;
    CBaseFilter* m_pFilter; // referenced
    int m_Position;
    int m_PinCount;
    LONG m_Version;
};

class CEnumMediaTypes : public IEnumMediaTypes {
public:
    explicit CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes = nullptr);
    virtual ~CEnumMediaTypes();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    bool AreWeOutOfSync() const;

    volatile LONG m_cRef;
    CBasePin* m_pPin; // referenced
    int m_Position;
    LONG m_Version;
};
