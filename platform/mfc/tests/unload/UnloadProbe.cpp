// A program that ends with a window object still attached, as a program may end with a
// window open, while every block the library frees is overwritten first: a look-up in a
// handle map that is already destroyed then faults instead of reading stale memory.
// Its exit code:
//    0  the library unloaded without a fault;
//   50  an access violation while the program ended;
//   51  the library's deallocation imports were not found.

#include "afxwin.h"

#include <malloc.h>
#include <cstdlib>
#include <cstring>

namespace {

void (*g_deleteSized)(void*, size_t) = nullptr;
void (*g_delete)(void*) = nullptr;
void (*g_free)(void*) = nullptr;

void Poison(void* block)
{
    if (block != nullptr)
        memset(block, 0xCD, _msize(block));
}
void PoisonedDeleteSized(void* block, size_t size)
{
    Poison(block);
    g_deleteSized(block, size);
}
void PoisonedDelete(void* block)
{
    Poison(block);
    g_delete(block);
}
void PoisonedFree(void* block)
{
    Poison(block);
    g_free(block);
}

template <class F>
bool Wrap(const char* name, const char* wanted, void** slot, F** original, F* wrapper)
{
    if (strcmp(name, wanted) != 0)
        return false;
    DWORD protection = 0;
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection);
    *original = reinterpret_cast<F*>(*slot);
    *slot = reinterpret_cast<void*>(wrapper);
    VirtualProtect(slot, sizeof(*slot), protection, &protection);
    return true;
}

// Points the module's imports of operator delete and free at the poisoning wrappers.
int WrapDeallocation(HMODULE module)
{
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int wrapped = 0;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress); import->Name != 0;
         ++import) {
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (import->OriginalFirstThunk != 0 ? import->OriginalFirstThunk : import->FirstThunk));
        auto* slots = reinterpret_cast<void**>(base + import->FirstThunk);
        for (size_t i = 0; names[i].u1.AddressOfData != 0; ++i) {
            if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal))
                continue;
            const char* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData)->Name;
            wrapped += Wrap(name, "_ZdlPvy", &slots[i], &g_deleteSized, &PoisonedDeleteSized) ||
                       Wrap(name, "_ZdlPv", &slots[i], &g_delete, &PoisonedDelete) ||
                       Wrap(name, "free", &slots[i], &g_free, &PoisonedFree);
        }
    }
    return wrapped;
}

LONG CALLBACK OnFault(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
        TerminateProcess(GetCurrentProcess(), 50);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Runs after main returns, before the library is unloaded.
void WatchForFaults()
{
    AddVectoredExceptionHandler(1, &OnFault);
}

} // namespace

int main()
{
    if (WrapDeallocation(GetModuleHandleW(L"LarkAfx.dll")) == 0)
        return 51;
    CWnd* stillAttached = new CWnd;
    stillAttached->Attach(GetDesktopWindow());
    atexit(&WatchForFaults);
    return 0;
}
