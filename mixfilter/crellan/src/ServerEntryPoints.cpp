// The entry points the library exports besides the kit's DllGetClassObject and
// DllCanUnloadNow (the ordinals are fixed by Crellan.def).

#include <streams.h>

STDAPI DllRegisterServer()
{
    return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer()
{
    return AMovieDllRegisterServer2(FALSE);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID reserved)
{
    return DllEntryPoint(hInstance, reason, reserved);
}
