/*
 * Takes and releases the process-wide loader lock through two ntdll functions looked up by name
 * during static initialisation.
 */
#include "LoaderLock.h"

namespace {

// ntdll's lock on the loader.
using LockLoader = LONG(NTAPI*)(ULONG flags, ULONG* disposition, ULONG_PTR* cookie);
using UnlockLoader = LONG(NTAPI*)(ULONG flags, ULONG_PTR cookie);

template <typename Function>
Function FromNtdll(const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// Found before any test holds the loader.
const LockLoader g_lockLoader = FromNtdll<LockLoader>("LdrLockLoaderLock");
const UnlockLoader g_unlockLoader = FromNtdll<UnlockLoader>("LdrUnlockLoaderLock");

} // namespace

ULONG_PTR HoldLoader()
{
    ULONG_PTR cookie = 0;
    g_lockLoader(0, nullptr, &cookie);
    // The lock belongs to the calling thread, so that same thread must hand this cookie to
    // ReleaseLoader, once per HoldLoader.
    return cookie;
}

void ReleaseLoader(ULONG_PTR cookie)
{
    g_unlockLoader(0, cookie);
}
