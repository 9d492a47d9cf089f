/*
 * Writes or removes the registry keys and the filter mapper entries for the rows of g_Templates.
 * AMovieDllRegisterServer2 drives both directions: registering writes the class keys and then the
 * mapper entries, and unregistering takes the mapper entries away before the class keys.
 * AMovieSetupRegisterFilter2 does the mapper half for one filter and chooses between two
 * generations of the mapper interface. The first failure ends the work and is returned, with no
 * rollback of steps already done.
 */
#include "Registration.h"

#include <cwchar>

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

// Registry functions return their error code directly, so GetLastError plays no part: access
// denied, 5, becomes 0x80070005.
HRESULT FromRegistryResult(LONG result)
{
    return result == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(result);
}

// "CLSID\{...}" for a class id.
bool ClassKeyName(const CLSID& clsid, WCHAR* name, size_t count)
{
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
    WCHAR text[40];
    if (StringFromGUID2(clsid, text, 40) == 0) {
        return false;
    }
    // A negative count means the name did not fit. "CLSID\" and the GUID come to 44 characters,
    // which the callers' 64 hold with the terminator.
    return _snwprintf(name, count, L"CLSID\\%ls", text) > 0;
}

HRESULT SetStringValue(HKEY key, LPCWSTR valueName, LPCWSTR value)
{
    // REG_SZ data is measured in bytes and includes the terminator: "Both" gives (4 + 1) * 2 = 10.
    DWORD bytes = static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(WCHAR));
    return FromRegistryResult(RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes));
}

HRESULT RegisterClassKey(const CFactoryTemplate& row, LPCWSTR modulePath)
{
    WCHAR keyName[64];
    if (!ClassKeyName(*row.m_ClsID, keyName, 64)) {
        return E_UNEXPECTED;
    }
    HKEY classKey = nullptr;
    // This opens the key if it already exists, so registering again overwrites the old values.
    HRESULT hr = FromRegistryResult(RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName, 0, nullptr, 0, KEY_WRITE,
                                                    nullptr, &classKey, nullptr));
    if (FAILED(hr)) {
        return hr;
    }
    // A null value name writes the key's default value.
    hr = SetStringValue(classKey, nullptr, row.m_Name);
    HKEY serverKey = nullptr;
    if (SUCCEEDED(hr)) {
        hr = FromRegistryResult(RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr,
                                                &serverKey, nullptr));
    }
    // From here hr carries the first failure past the remaining writes, so each opened key still
    // reaches its RegCloseKey.
    if (SUCCEEDED(hr)) {
        hr = SetStringValue(serverKey, nullptr, modulePath);
        if (SUCCEEDED(hr)) {
            hr = SetStringValue(serverKey, L"ThreadingModel", L"Both");
        }
        RegCloseKey(serverKey);
    }
    RegCloseKey(classKey);
    return hr;
}

HRESULT UnregisterClassKey(const CFactoryTemplate& row)
{
    WCHAR keyName[64];
    if (!ClassKeyName(*row.m_ClsID, keyName, 64)) {
        return E_UNEXPECTED;
    }
    // The whole tree must go, because InprocServer32 lies below the class key. A key that is
    // already missing counts as removed.
    LONG result = RegDeleteTreeW(HKEY_CLASSES_ROOT, keyName);
    return result == ERROR_FILE_NOT_FOUND ? S_OK : FromRegistryResult(result);
}

HRESULT RegisterWithMapper2(IFilterMapper2* pMapper, const AMOVIESETUP_FILTER* pFilter, BOOL bRegister)
{
    // The old entry is removed in both directions, so registering replaces it. On a first
    // registration there is none, which is why "not found" passes as success.
    HRESULT hr = pMapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *pFilter->clsID);
    if (IsNotFound(hr)) {
        hr = S_OK;
    }
    if (FAILED(hr) || !bRegister) {
        return hr;
    }
    REGFILTER2 rf2{};
    // Version 1 selects the union member that holds cPins and rgPins; the two must be set together
    // with it.
    rf2.dwVersion = 1;
    rf2.dwMerit = pFilter->dwMerit;
    rf2.cPins = pFilter->nPins;
    rf2.rgPins = pFilter->lpPin;
    IMoniker* pMoniker = nullptr;
    hr = pMapper->RegisterFilter(*pFilter->clsID, pFilter->strName, &pMoniker, &CLSID_LegacyAmFilterCategory,
                                 nullptr, &rf2);
    // The mapper hands back a moniker reference that nobody here needs, so it is dropped whatever
    // hr says.
    if (pMoniker != nullptr) {
        pMoniker->Release();
    }
    return hr;
}

// The older mapper takes a filter piece by piece. The filter comes first, then each pin followed
// by its media types, since the later calls name the earlier pieces. Both loops test hr, so one
// failure stops everything after it.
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

HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* pFilter, BOOL bRegister)
{
    // A row without filter data has nothing to tell the mapper, and succeeds.
    if (pFilter == nullptr) {
        return S_OK;
    }
    // Registration may run on a thread that has not entered COM (regsvr32, an installer).
    HRESULT hrInit = CoInitialize(nullptr);

    IFilterMapper2* pMapper2 = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&pMapper2));
    // The older mapper is tried only when the newer one cannot be created, not when it refuses the
    // registration.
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

    // S_FALSE, for a thread already in COM, is a success too and needs its own CoUninitialize. A
    // thread in another apartment model gets a failure, which must not be balanced. The mappers
    // are released before this point.
    if (SUCCEEDED(hrInit)) {
        CoUninitialize();
    }
    return hr;
}

HRESULT AMovieDllRegisterServer2(BOOL bRegister)
{
    WCHAR modulePath[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_hInst, modulePath, MAX_PATH);
    if (length == 0) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    // A path that does not fit is cut and reported as MAX_PATH, so 259 characters is the longest
    // accepted.
    if (length >= MAX_PATH) {
        // A cut path would register a server that does not exist.
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }

    if (bRegister) {
        for (int i = 0; i < g_cTemplates; ++i) {
            HRESULT hr = RegisterClassKey(g_Templates[i], modulePath);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    for (int i = 0; i < g_cTemplates; ++i) {
        HRESULT hr = AMovieSetupRegisterFilter2(g_Templates[i].m_pAMovieSetup_Filter, bRegister);
        if (FAILED(hr)) {
            return hr;
        }
    }
    // A mapper failure above has already returned, so class keys are deleted only after every
    // row's mapper entry is gone.
    if (!bRegister) {
        for (int i = 0; i < g_cTemplates; ++i) {
            HRESULT hr = UnregisterClassKey(g_Templates[i]);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    return S_OK;
}
