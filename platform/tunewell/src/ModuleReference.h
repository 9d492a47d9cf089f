#pragma once
// A reference to the module this code is linked into, for a thread that may outlive its
// caller's use of the module: the thread holds it while it runs and ends through
// FreeLibraryAndExitThread, so a host that lets the library go while the thread is left behind
// (hung in a platform graph, say) does not unmap the code the thread returns to.

#include <windows.h>

// A new reference, or null when the loader stayed busy for timeoutMs. It never waits on the
// loader for longer: its lock may be held for good by a hung thread, and while it is held no
// new thread could start anyway.
HMODULE TakeModuleReference(DWORD timeoutMs);
