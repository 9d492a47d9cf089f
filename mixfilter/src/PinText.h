#pragma once
// Text conversions for pin names and identifiers: pin names are formed as 8-bit text, and
// identifiers are read back as 8-bit text.

#include <windows.h>

#include <string>

// A new UTF-16 buffer (delete[]) with the text converted by the C runtime's multibyte
// conversion, or NULL when it cannot be converted.
wchar_t* AnsiToWide(const char* text);
wchar_t* StringToWide(const std::string& text);
// At most 254 characters; empty when the text cannot be converted or would be cut.
std::string WideToString(const wchar_t* text);
// Reads a decimal integer as stream extraction does; false when none can be read.
bool PinNumberFromText(const std::string& text, int* pNumber);
