/*
 * Puts memory right before a PAGE_NOACCESS page, so that running past its end faults at once.
 * Arena does so for the caller's own buffers; ModuleBlockGuard patches one module's imports so
 * that its VirtualAlloc and VirtualFree calls reach GuardedAlloc and GuardedFree. Both hooks share
 * g_blocks, which leads from a block to its region, under g_blocksMutex. Apart from that, a
 * handler prints the current context text on an access violation and passes the exception on.
 */
#include "GuardedMemory.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "ImportTable.h"

namespace guarded {

namespace {

const size_t kPage = 4096;

// Rounds up to whole pages: 1 and 4096 give 4096, 4097 gives 8192, 0 stays 0.
size_t Pages(size_t n)
{
    return (n + kPage - 1) / kPage * kPage;
}

using AllocFn = LPVOID(WINAPI*)(LPVOID, SIZE_T, DWORD, DWORD);
using FreeFn = BOOL(WINAPI*)(LPVOID, SIZE_T, DWORD);

AllocFn g_realAlloc = nullptr;
FreeFn g_realFree = nullptr;
std::mutex g_blocksMutex;
std::map<void*, void*> g_blocks; // block -> region base
long g_made = 0;
bool g_freeHooked = false;

LPVOID WINAPI GuardedAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect)
{
    // Only a plain request for new memory can be moved. One with a fixed address, or one that just
    // reserves or commits, goes through unchanged.
    if (address || size == 0 || type != (MEM_COMMIT | MEM_RESERVE))
        return g_realAlloc(address, size, type, protect);
    const size_t body = Pages(size);
    auto* base = static_cast<unsigned char*>(
        g_realAlloc(nullptr, body + 2 * kPage, MEM_RESERVE, PAGE_NOACCESS));
    if (!base)
        return nullptr;
    if (!g_realAlloc(base + kPage, body, MEM_COMMIT, protect)) {
        g_realFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    // For 100 bytes this is base + 8092, and the block ends at base + 8192, where the back page
    // starts. The address is page-aligned only for whole pages.
    unsigned char* block = base + kPage + body - size;
    std::lock_guard<std::mutex> hold(g_blocksMutex);
    g_blocks[block] = base;
    ++g_made;
    return block;
}

BOOL WINAPI GuardedFree(LPVOID address, SIZE_T size, DWORD type)
{
    if (type == MEM_RELEASE) {
        std::lock_guard<std::mutex> hold(g_blocksMutex);
        auto it = g_blocks.find(address);
        if (it != g_blocks.end()) {
            // MEM_RELEASE needs the base of the region, which the module does not know.
            void* base = it->second;
            g_blocks.erase(it);
            return g_realFree(base, 0, MEM_RELEASE);
        }
    }
    return g_realFree(address, size, type);
}

const char* g_context = "";

LONG CALLBACK ReportCrash(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        fprintf(stderr, "access violation at %p (%s address %p) during: %s\n",
                info->ExceptionRecord->ExceptionAddress,
                info->ExceptionRecord->ExceptionInformation[0] ? "writing" : "reading",
                reinterpret_cast<void*>(info->ExceptionRecord->ExceptionInformation[1]),
                g_context);
        fflush(stderr);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

Arena::Arena(size_t capacity) : m_base(nullptr), m_capacity(Pages(capacity))
{
    m_base = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, m_capacity + kPage, MEM_RESERVE, PAGE_NOACCESS));
    if (m_base)
        VirtualAlloc(m_base, m_capacity, MEM_COMMIT, PAGE_READWRITE);
}

Arena::~Arena()
{
    if (m_base)
        VirtualFree(m_base, 0, MEM_RELEASE);
}

unsigned char* Arena::At(size_t n) const
{
    // With a capacity of 4096, At(100) is m_base + 3996. At(0) points at the guard page itself.
    return n <= m_capacity ? m_base + m_capacity - n : nullptr;
}

ModuleBlockGuard::ModuleBlockGuard(const wchar_t* module)
    : m_installed(false), m_module(GetModuleHandleW(module))
{
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    g_realAlloc = reinterpret_cast<AllocFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "VirtualAlloc")));
    g_realFree = reinterpret_cast<FreeFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "VirtualFree")));
    if (!m_module || !g_realAlloc || !g_realFree)
        return;
    // The free hook goes in first: a guarded block passed to the real VirtualFree would not be the
    // base of its region.
    if (!g_freeHooked)
        g_freeHooked = PatchImports(m_module, reinterpret_cast<void*>(g_realFree),
                                    reinterpret_cast<void*>(&GuardedFree));
    m_installed = g_freeHooked && PatchImports(m_module, reinterpret_cast<void*>(g_realAlloc),
                                               reinterpret_cast<void*>(&GuardedAlloc));
}

// Blocks made while the guard was in place stay known to GuardedFree, which stays in the
// table, so objects that outlive the guard still free them correctly.
ModuleBlockGuard::~ModuleBlockGuard()
{
    if (!m_installed)
        return;
    PatchImports(m_module, reinterpret_cast<void*>(&GuardedAlloc),
                 reinterpret_cast<void*>(g_realAlloc));
}

long ModuleBlockGuard::LiveBlocks()
{
    std::lock_guard<std::mutex> hold(g_blocksMutex);
    return static_cast<long>(g_blocks.size());
}

long ModuleBlockGuard::BlocksMade()
{
    std::lock_guard<std::mutex> hold(g_blocksMutex);
    return g_made;
}

void SetCrashContext(const char* text)
{
    // Keeps the pointer, not the text, so the text must stay alive until the next call.
    g_context = text;
}

void InstallCrashReporter()
{
    // The static local registers the handler once, however often this is called.
    static PVOID handler = AddVectoredExceptionHandler(1, ReportCrash);
    (void)handler;
}

} // namespace guarded
