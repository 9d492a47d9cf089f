/*
 * Formats a GUID as braced hex text in a full-size local buffer, then copies what fits to the
 * caller.
 */
#include "GuidText.h"

#include <algorithm>
#include <cwchar>

namespace nsPlimsk {

void FormatGuidText(const GUID& guid, wchar_t* out, size_t count)
{
    if (!out || count == 0)
        return;
    wchar_t text[kGuidTextLength + 1];
    _snwprintf(text, kGuidTextLength + 1, L"{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}",
               static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
               guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    text[kGuidTextLength] = L'\0';
    // Leaves room for the NUL: count 10 keeps 9 characters, 39 or more keeps all 38.
    const size_t kept = std::min(count - 1, static_cast<size_t>(kGuidTextLength));
    wmemcpy(out, text, kept);
    out[kept] = L'\0';
}

} // namespace nsPlimsk
