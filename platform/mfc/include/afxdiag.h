#pragma once
// MFC's diagnostic macros. ASSERT checks only in debug builds (_DEBUG), where a failed check
// breaks into the debugger; VERIFY always evaluates its expression; TRACE writes to the
// debugger's output in debug builds.

#include <windows.h>

#ifdef _DEBUG
#define ASSERT(f) ((f) ? (void)0 : ::DebugBreak())
#define VERIFY(f) ASSERT(f)
#define TRACE(...) AfxTrace(__VA_ARGS__)
#include <cstdarg>
#include <cwchar>
inline void AfxTrace(const wchar_t* format, ...)
{
    wchar_t text[1024];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, 1023, format, args);
    va_end(args);
    text[1023] = L'\0';
    ::OutputDebugStringW(text);
}
#else
// The expression is named but not evaluated, so variables used only here stay "used".
#define ASSERT(f) ((void)sizeof(!(f)))
#define VERIFY(f) ((void)(f))
#define TRACE(...) ((void)0)
#endif
