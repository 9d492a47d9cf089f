#pragma once
// Memory whose neighbours fault on any access, so that a read or write past the end of a
// buffer crashes at once instead of going unnoticed.

#include <windows.h>

#include <cstddef>

namespace guarded {

// A committed arena followed by a PAGE_NOACCESS page. At(n) gives n bytes that end exactly
// at the guard page: touching byte n faults.
class Arena {
public:
    explicit Arena(size_t capacity);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    unsigned char* At(size_t n) const;
    size_t Capacity() const { return m_capacity; }

private:
    unsigned char* m_base;
    size_t m_capacity;
};

// While alive, the virtual-memory blocks that one module allocates (through its imports of
// VirtualAlloc and VirtualFree) get a PAGE_NOACCESS page in front and behind, and the block
// ends right at the back one.
class ModuleBlockGuard {
public:
    explicit ModuleBlockGuard(const wchar_t* module);
    ~ModuleBlockGuard();
    ModuleBlockGuard(const ModuleBlockGuard&) = delete;
    ModuleBlockGuard& operator=(const ModuleBlockGuard&) = delete;

    bool Installed() const { return m_installed; }
    // Guarded blocks allocated and not yet released.
    static long LiveBlocks();
    static long BlocksMade();

private:
    bool m_installed;
    HMODULE m_module;
};

// Prints text (the case being run) when the process takes an access violation.
void SetCrashContext(const char* text);
void InstallCrashReporter();

} // namespace guarded
