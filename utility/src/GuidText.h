#pragma once
// The library's GUID text: upper-case hex except the third group, which is lower-case.

#include <windows.h>

namespace nsPlimsk {

constexpr int kGuidTextLength = 38;

// Writes the text, cut to count - 1 characters, and its NUL into out (count > 0).
void FormatGuidText(const GUID& guid, wchar_t* out, size_t count);

} // namespace nsPlimsk
