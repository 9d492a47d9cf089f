#pragma once
// Redirects the calls that one module makes through its import table, so that a test can put
// itself between a library and the system.

#include <windows.h>

// Replaces every import address table entry of module that holds from with to; false when
// no entry held from.
bool PatchImports(HMODULE module, void* from, void* to);

// While alive, module's calls to the export name of system DLL dll go to replacement.
class ImportRedirect {
public:
    ImportRedirect(const wchar_t* module, const wchar_t* dll, const char* name, void* replacement);
    ~ImportRedirect();
    ImportRedirect(const ImportRedirect&) = delete;
    ImportRedirect& operator=(const ImportRedirect&) = delete;

    bool Installed() const { return m_installed; }

private:
    HMODULE m_module;
    void* m_original;
    void* m_replacement;
    bool m_installed;
};
