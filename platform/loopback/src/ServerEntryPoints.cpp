// The entry points the library exports besides the kit's DllGetClassObject and
// DllCanUnloadNow (the ordinals are fixed by LarkLoopback.def).

#include <streams.h>

#include "CaptureCategoryRegistration.h"

STDAPI DllRegisterServer()
{
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    return SUCCEEDED(hr) ? RegisterInAudioCaptureCategory(TRUE) : hr;
}

STDAPI DllUnregisterServer()
{
    HRESULT hr = RegisterInAudioCaptureCategory(FALSE);
    return SUCCEEDED(hr) ? AMovieDllRegisterServer2(FALSE) : hr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID reserved)
{
    return DllEntryPoint(hInstance, reason, reserved);
}
