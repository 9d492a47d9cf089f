// The filter mapper part of registration: a filter's setup data in or out of the
// DirectShow filter category.

#include "Registration.h"

#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>

namespace {

// A filter mapper says "not found" this way when asked to remove what is not there.
bool IsNotFound(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
           hr == VFW_E_NOT_FOUND;
}

// The old entry is removed first even when registering, so nothing of an earlier registration
// stays behind. Having no entry counts as success, which lets both directions be repeated.
HRESULT RegisterWithMapper2(IFilterMapper2* pMapper, const AMOVIESETUP_FILTER* pFilter, BOOL bRegister)
{
    HRESULT hr = pMapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *pFilter->clsID);
    if (IsNotFound(hr)) {
        hr = S_OK;
    }
    if (FAILED(hr) || !bRegister) {
        return hr;
    }
    REGFILTER2 rf2{};
    // Version 1 of REGFILTER2 is the layout that describes pins through cPins and rgPins.
    rf2.dwVersion = 1;
    rf2.dwMerit = pFilter->dwMerit;
    rf2.cPins = pFilter->nPins;
    rf2.rgPins = pFilter->lpPin;
    IMoniker* pMoniker = nullptr;
    hr = pMapper->RegisterFilter(*pFilter->clsID, pFilter->strName, &pMoniker, &CLSID_LegacyAmFilterCategory,
                                 nullptr, &rf2);
    // The mapper hands back a moniker for the new entry; it is not needed here, but its reference
    // must be dropped.
    if (pMoniker != nullptr) {
        pMoniker->Release();
    }
    return hr;
}

// The older interface takes the filter, its pins and their types in separate calls, in that order.
// Two pins with 1 and 3 types make 1 + 2 + 4 = 7 calls, and the first failure ends both loops.
HRESULT RegisterWithMapper(IFilterMapper* pMapper, const AMOVIESETUP_FILTER* pFilter, BOOL bRegister)
{
    HRESULT hr = pMapper->UnregisterFilter(*pFilter->clsID);
    if (IsNotFound(hr)) {
        hr = S_OK;
    }
    if (FAILED(hr) || !bRegister) {
        return hr;
    }
    hr = pMapper->RegisterFilter(*pFilter->clsID, pFilter->strName, pFilter->dwMerit);
    for (UINT i = 0; SUCCEEDED(hr) && i < pFilter->nPins; ++i) {
        const AMOVIESETUP_PIN& pin = pFilter->lpPin[i];
        hr = pMapper->RegisterPin(*pFilter->clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                                  pin.clsConnectsToFilter != nullptr ? *pin.clsConnectsToFilter : CLSID_NULL,
                                  const_cast<LPWSTR>(pin.strConnectsToPin));
        for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
            hr = pMapper->RegisterPinType(*pFilter->clsID, pin.strName, *pin.lpMediaType[t].clsMajorType,
                                          *pin.lpMediaType[t].clsMinorType);
        }
    }
    return hr;
}

} // namespace

// A filter without setup data has nothing to register, which is a success. The older mapper is
// tried only if IFilterMapper2 cannot be created, not when registration through it fails.
HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* pFilter, BOOL bRegister)
{
    if (pFilter == nullptr) {
        return S_OK;
    }
    // Registration may run on a thread that has not entered COM (regsvr32, an installer).
    HRESULT hrInit = CoInitialize(nullptr);

    IFilterMapper2* pMapper2 = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&pMapper2));
    if (SUCCEEDED(hr)) {
        hr = RegisterWithMapper2(pMapper2, pFilter, bRegister);
        pMapper2->Release();
    } else {
        IFilterMapper* pMapper = nullptr;
        hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                              reinterpret_cast<void**>(&pMapper));
        if (SUCCEEDED(hr)) {
            hr = RegisterWithMapper(pMapper, pFilter, bRegister);
            pMapper->Release();
        }
    }

    // S_OK and S_FALSE from CoInitialize both need a matching CoUninitialize. RPC_E_CHANGED_MODE
    // does not: the thread is already in COM in another mode, and the work above could go on. The
    // mappers are released before this point, while COM is still up.
    if (SUCCEEDED(hrInit)) {
        CoUninitialize();
    }
    return hr;
}
