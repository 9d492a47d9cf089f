/*
 * Swaps function addresses in the import table of a loaded module and swaps them back when the
 * redirecting object dies. The constructor looks up the export's address and has PatchImports put
 * the replacement in its place. The destructor makes the same call with the two addresses
 * exchanged, but only if the first pass changed something.
 */
#include "ImportTable.h"

bool PatchImports(HMODULE module, void* from, void* to)
{
    auto* base = reinterpret_cast<unsigned char*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    // The offsets in the headers are relative to the load address, hence base + offset throughout.
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return false;
    bool patched = false;
    // Both lists end with a zeroed entry: a descriptor without Name, a thunk without Function.
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         import->Name; ++import) {
        for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
             thunk->u1.Function; ++thunk) {
            if (reinterpret_cast<void*>(thunk->u1.Function) != from)
                continue;
            DWORD old;
            // The table can lie in a read-only page, where the write would fault; the second call
            // puts the old protection back.
            VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, PAGE_READWRITE, &old);
            thunk->u1.Function = reinterpret_cast<ULONG_PTR>(to);
            VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, old, &old);
            patched = true;
        }
    }
    return patched;
}

ImportRedirect::ImportRedirect(const wchar_t* module, const wchar_t* dll, const char* name,
                               void* replacement)
    : m_module(GetModuleHandleW(module)), m_original(nullptr), m_replacement(replacement),
      m_installed(false)
{
    const HMODULE system = GetModuleHandleW(dll);
    // Both modules must already be loaded, as GetModuleHandleW loads nothing; otherwise
    // Installed() stays false.
    if (!m_module || !system)
        return;
    m_original = reinterpret_cast<void*>(GetProcAddress(system, name));
    m_installed = m_original && PatchImports(m_module, m_original, m_replacement);
}

ImportRedirect::~ImportRedirect()
{
    if (m_installed)
        PatchImports(m_module, m_replacement, m_original);
}
