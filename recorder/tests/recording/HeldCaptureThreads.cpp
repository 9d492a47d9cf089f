/*
 * Suspends this process's threads whose start address lies in qcap.dll and keeps their handles
 * until Release resumes them. The constructor walks a thread snapshot and asks StartModule about
 * each candidate. If the module is not loaded or nothing matches, the list stays empty.
 */
#include "HeldCaptureThreads.h"

#include <tlhelp32.h>

namespace {

// NtQueryInformationThread's class for the address a thread started at.
const ULONG kThreadStartAddress = 9;
using QueryThread = LONG(WINAPI*)(HANDLE thread, ULONG infoClass, PVOID info, ULONG length, PULONG returned);

// The module a thread started in; null when it cannot be told.
HMODULE StartModule(HANDLE thread)
{
    static const QueryThread query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    PVOID start = nullptr;
    if (!query || query(thread, kThreadStartAddress, &start, sizeof(start), nullptr) != 0)
        return nullptr;
    HMODULE module = nullptr;
    // Looks the module up by an address inside it and leaves its reference count alone, so no
    // FreeLibrary is due.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(start), &module))
        return nullptr;
    return module;
}

} // namespace

HeldCaptureThreads::HeldCaptureThreads()
{
    const HMODULE capture = GetModuleHandleW(L"qcap.dll");
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (!capture || snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // A thread snapshot covers the whole system, whatever process id it was given.
        if (entry.th32OwnerProcessID != GetCurrentProcessId())
            continue;
        const HANDLE thread =
            OpenThread(THREAD_SUSPEND_RESUME | THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        // SuspendThread returns the previous suspend count, so 0 means success; a held thread's
        // handle stays open for Release.
        if (StartModule(thread) == capture && SuspendThread(thread) != static_cast<DWORD>(-1))
            m_threads.push_back(thread);
        else
            CloseHandle(thread);
    }
    CloseHandle(snapshot);
}

void HeldCaptureThreads::Release()
{
    for (HANDLE thread : m_threads) {
        ResumeThread(thread);
        CloseHandle(thread);
    }
    // Emptied so that the destructor's call after an explicit Release resumes and closes nothing
    // twice.
    m_threads.clear();
}
