#pragma once
// The reference count of a framework pin. The filter holds one reference on each pin it
// lists; every other reference keeps the filter alive as well, as a kit pin's references
// do: the pin holds one reference on its filter while anybody but the filter holds the pin.
// The filter's own reference is not among those, so filter and pins make no cycle, and a pin
// the filter has let go of lives on, its filter with it, until its last holder lets go.

#include <streams.h>

class CMultiIOPinReferences {
public:
    // The first reference the pin is given is its filter's.
    explicit CMultiIOPinReferences(IUnknown* pFilter);
    CMultiIOPinReferences(const CMultiIOPinReferences&) = delete;
    CMultiIOPinReferences& operator=(const CMultiIOPinReferences&) = delete;

    ULONG AddRef();
    // Deletes pPin, the pin this count belongs to, with its last reference; the result is
    // the count left, 0 once the pin is gone.
    ULONG Release(CUnknown* pPin);
    // The filter gives back its own reference; the pin goes when nobody else holds it.
    void ReleaseFromFilter(CUnknown* pPin);

private:
    // Under m_csCount: takes or gives back the pin's reference on its filter as the pin
    // comes to be, or ceases to be, held by anybody but the filter. True when the filter
    // is to be released, which the caller does once the lock is left.
    bool FollowOutsideHolders();

    CCritSec m_csCount;
    IUnknown* const m_pFilter;
    ULONG m_cRef;
    bool m_bListed;      // the filter still holds its reference
    bool m_bHoldsFilter; // the pin holds a reference on the filter
};
