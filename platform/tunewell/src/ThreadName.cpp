#include "ThreadName.h"

#include <windows.h>

void NameCurrentThread(const wchar_t* name)
{
    // Looked up, not imported: a library importing it would not load before Windows 10.
    using SetDescription = HRESULT(WINAPI*)(HANDLE thread, PCWSTR description);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto setDescription = reinterpret_cast<SetDescription>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
    if (setDescription)
        setDescription(GetCurrentThread(), name);
}
