#pragma once
// One accepted-type pattern of a multi-pin filter. The entry keeps the addresses it was
// given, so they must be GUID constants that live as long as the module; NULL matches any
// value.

#include <windows.h>

struct MediaTypeEntry {
    const GUID* pMajorType;
    const GUID* pSubType;
    const GUID* pFormatType;
};
