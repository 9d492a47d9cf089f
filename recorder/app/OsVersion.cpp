/*
 * Compares the major version, then the minor: 5.1 gives OS_CLASS_XP, 6.0 OS_CLASS_VISTA, 6.1 and
 * 10.0 OS_CLASS_WIN7.
 */
#include "OsVersion.h"

OSVERSIONINFOW g_osVersion = {};

DWORD OsClassOf(const OSVERSIONINFOW& version)
{
    if (version.dwMajorVersion <= 5)
        return OS_CLASS_XP;
    if (version.dwMajorVersion == 6 && version.dwMinorVersion == 0)
        return OS_CLASS_VISTA;
    return OS_CLASS_WIN7;
}
