// Hobwick's entry point. The registered window messages are set by the static
// initialisation that runs before this function on load.

#include <windows.h>

#include "WindowMap.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH)
        nsPlimsk::TheWindowMap().RemoveAll();
    return TRUE;
}
