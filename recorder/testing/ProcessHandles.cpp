/*
 * Counts the handle values from 4 to 0xFFFC that GetHandleInformation accepts.
 */
#include "ProcessHandles.h"

DWORD ProcessHandles()
{
    DWORD count = 0;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++count;
    }
    return count;
}
