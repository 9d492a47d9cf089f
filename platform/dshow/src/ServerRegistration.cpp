// Self-registration of a kit server from g_Templates.

#include "Registration.h"

#include <shlwapi.h>

#include <cwchar>

#include "LastError.h"

namespace {

// Takes the code the registry call returned, since these calls do not report through GetLastError.
HRESULT FromRegistryResult(LONG result)
{
    return result == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(result);
}

// "CLSID\{...}" for a class id.
bool ClassKeyName(const CLSID& clsid, WCHAR* name, size_t count)
{
    WCHAR text[40];
    if (StringFromGUID2(clsid, text, 40) == 0) {
        return false;
    }
    // The result is 44 characters long, well within the 64 that both callers offer.
    return _snwprintf(name, count, L"CLSID\\%ls", text) > 0;
}

HRESULT SetStringValue(HKEY key, LPCWSTR valueName, LPCWSTR value)
{
    // The byte count covers the terminator, as REG_SZ requires.
    DWORD bytes = static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(WCHAR));
    return FromRegistryResult(RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes));
}

// Writes the class name as the key's default value, then InprocServer32 with the module path and
// the threading model. Existing keys are reused. A failure leaves what was written so far, and
// only the handles are cleaned up.
HRESULT RegisterClassKey(const CFactoryTemplate& row, LPCWSTR modulePath)
{
    WCHAR keyName[64];
    if (!ClassKeyName(*row.m_ClsID, keyName, 64)) {
        return E_UNEXPECTED;
    }
    HKEY classKey = nullptr;
    HRESULT hr = FromRegistryResult(RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName, 0, nullptr, 0, KEY_WRITE,
                                                    nullptr, &classKey, nullptr));
    if (FAILED(hr)) {
        return hr;
    }
    hr = SetStringValue(classKey, nullptr, row.m_Name);
    HKEY serverKey = nullptr;
    if (SUCCEEDED(hr)) {
        hr = FromRegistryResult(RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr,
                                                &serverKey, nullptr));
    }
    // serverKey is open only if hr is still a success here, so it is closed inside this block,
    // while classKey is closed on both paths below.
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
    // The shell's recursive delete: RegDeleteTreeW came only with Windows Vista.
    LONG result = SHDeleteKeyW(HKEY_CLASSES_ROOT, keyName);
    // A missing key is success, so unregistering twice does no harm.
    return result == ERROR_FILE_NOT_FOUND ? S_OK : FromRegistryResult(result);
}

} // namespace

// Class keys are written first and deleted last, with the mapper step between them in both
// directions. Each loop returns at its first failure, so when unregistering, a mapper error leaves
// all the class keys in place.
HRESULT AMovieDllRegisterServer2(BOOL bRegister)
{
    WCHAR modulePath[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_hInst, modulePath, MAX_PATH);
    if (length == 0) {
        return LastErrorResult();
    }
    // The call returns the full buffer size when it had to cut the path; a complete one is at most
    // 259 characters.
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
        // Rows whose filter pointer is null pass through as S_OK.
        HRESULT hr = AMovieSetupRegisterFilter2(g_Templates[i].m_pAMovieSetup_Filter, bRegister);
        if (FAILED(hr)) {
            return hr;
        }
    }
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
