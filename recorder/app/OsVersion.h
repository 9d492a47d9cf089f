#pragma once
// The Windows version the program runs on, read once by the main window when it opens, and
// the three classes of it that choose between the Windows 5.x and 6.x roads.

#include <windows.h>

// Filled by the main window's OnInitDialog (GetVersionExW); read by the start-up worker, the
// recording control and the level controllers.
extern OSVERSIONINFOW g_osVersion;

enum : DWORD {
    OS_CLASS_XP = 1,     // major version 5 or lower
    OS_CLASS_VISTA = 2,  // version 6.0
    OS_CLASS_WIN7 = 3,   // every later version
};

// The OS class of a version record.
DWORD OsClassOf(const OSVERSIONINFOW& version);
