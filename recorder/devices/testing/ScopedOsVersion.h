#pragma once
// Makes g_osVersion report a given Windows version while alive, as the main window would
// have filled it on that system, and puts the previous value back afterwards.

#include <windows.h>

#include "OsVersion.h"

class ScopedOsVersion {
public:
    ScopedOsVersion(DWORD major, DWORD minor) : m_previous(g_osVersion)
    {
        g_osVersion = {};
        g_osVersion.dwOSVersionInfoSize = sizeof(g_osVersion);
        g_osVersion.dwMajorVersion = major;
        g_osVersion.dwMinorVersion = minor;
        g_osVersion.dwPlatformId = VER_PLATFORM_WIN32_NT;
    }
    ~ScopedOsVersion() { g_osVersion = m_previous; }
    ScopedOsVersion(const ScopedOsVersion&) = delete;
    ScopedOsVersion& operator=(const ScopedOsVersion&) = delete;

private:
    OSVERSIONINFOW m_previous;
};
