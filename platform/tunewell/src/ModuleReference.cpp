#include "ModuleReference.h"

namespace {

// ntdll's lock on the loader, taken here only to try it: the only way to ask for a module
// reference without the chance of waiting on a thread that holds the loader for good.
using LockLoader = LONG(NTAPI*)(ULONG flags, ULONG* disposition, ULONG_PTR* cookie);
using UnlockLoader = LONG(NTAPI*)(ULONG flags, ULONG_PTR cookie);
const ULONG kTryOnly = 0x2;
const ULONG kAcquired = 1;

struct Loader {
    LockLoader lock = nullptr;
    UnlockLoader unlock = nullptr;
};

Loader FindLoader()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    Loader loader;
    if (!ntdll)
        return loader;
    loader.lock = reinterpret_cast<LockLoader>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    loader.unlock =
        reinterpret_cast<UnlockLoader>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    return loader;
}

// Found as the module loads, before any thread of ours can hang.
const Loader g_loader = FindLoader();

} // namespace

HMODULE TakeModuleReference(DWORD timeoutMs)
{
    if (!g_loader.lock || !g_loader.unlock)
        return nullptr;
    const DWORD start = GetTickCount();
    ULONG disposition = 0;
    ULONG_PTR cookie = 0;
    // Another thread's load or start holds the loader for a moment now and then.
    while (g_loader.lock(kTryOnly, &disposition, &cookie) != 0 || disposition != kAcquired) {
        if (GetTickCount() - start >= timeoutMs)
            return nullptr;
        Sleep(1);
    }
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&TakeModuleReference),
                       &module);
    g_loader.unlock(0, cookie);
    return module;
}
