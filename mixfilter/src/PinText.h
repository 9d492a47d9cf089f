#pragma once
// Text conversion for pin names, which are formed as 8-bit text.

#include <windows.h>

#include <string>

// A new UTF-16 buffer (delete[]) with the text converted by the C runtime's multibyte
// conversion, or NULL when it cannot be converted.
wchar_t* AnsiToWide(const char* text);
wchar_t* StringToWide(const std::string& text);
