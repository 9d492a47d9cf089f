/*
 * Sends lines unchanged to the debugger, needing no open or close.
 */
#include "Win32DebugAppender.h"

#include <windows.h>

int Win32DebugAppender::write(const std::wstring& line)
{
    // Text after an embedded null is dropped.
    OutputDebugStringW(line.c_str());
    return 0;
}

bool Win32DebugAppender::open(Tavrin::OpenType)
{
    return true;
}

void Win32DebugAppender::close()
{
}

bool Win32DebugAppender::owned()
{
    return true;
}
