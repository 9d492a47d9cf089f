#include "MultiIOPinReferences.h"

CMultiIOPinReferences::CMultiIOPinReferences(IUnknown* pFilter)
    : m_pFilter(pFilter), m_cRef(0), m_bListed(true), m_bHoldsFilter(false)
{
}

ULONG CMultiIOPinReferences::AddRef()
{
    CAutoLock lock(&m_csCount);
    ++m_cRef;
    // Taking a reference never lets anything go.
    FollowOutsideHolders();
    return m_cRef;
}

ULONG CMultiIOPinReferences::Release(CUnknown* pPin)
{
    IUnknown* pFilter = m_pFilter;
    ULONG count = 0;
    bool releaseFilter = false;
    {
        CAutoLock lock(&m_csCount);
        count = --m_cRef;
        releaseFilter = FollowOutsideHolders();
    }
    // This object is part of the pin: nothing of it is touched past this point.
    if (count == 0) {
        delete pPin;
    }
    // The filter may go with this, and with it the pin it still lists.
    if (releaseFilter && pFilter->Release() == 0) {
        return 0;
    }
    return count;
}

void CMultiIOPinReferences::ReleaseFromFilter(CUnknown* pPin)
{
    ULONG count = 0;
    {
        CAutoLock lock(&m_csCount);
        m_bListed = false;
        count = --m_cRef;
    }
    if (count == 0) {
        delete pPin;
    }
}

bool CMultiIOPinReferences::FollowOutsideHolders()
{
    const bool heldOutside = m_cRef > (m_bListed ? 1u : 0u);
    if (heldOutside && !m_bHoldsFilter) {
        m_bHoldsFilter = true;
        m_pFilter->AddRef();
        return false;
    }
    if (!heldOutside && m_bHoldsFilter) {
        m_bHoldsFilter = false;
        return true;
    }
    return false;
}
