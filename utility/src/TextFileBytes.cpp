/*
 * Converts UTF-16 text to code page bytes, character by character, so one failed conversion costs
 * only its own character.
 */
#include "TextFileBytes.h"

namespace Tavrin {

std::string TextFileBytes(const std::wstring& text, UINT codePage)
{
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 8);
    for (size_t at = 0; at < text.size();) {
        // A CR already in front is kept: "\r\n" comes out as "\r\r\n".
        if (text[at] == L'\n') {
            bytes += "\r\n";
            ++at;
            continue;
        }
        // Halves converted separately would each be replaced; D83D DE00 together gives four UTF-8
        // bytes.
        const int units = IS_HIGH_SURROGATE(text[at]) && at + 1 < text.size() && IS_LOW_SURROGATE(text[at + 1]) ? 2 : 1;
        char character[8];
        const int count = WideCharToMultiByte(codePage, 0, text.data() + at, units, character, sizeof character,
                                              nullptr, nullptr);
        if (count > 0)
            bytes.append(character, static_cast<size_t>(count));
        else
            bytes += '?';
        at += static_cast<size_t>(units);
    }
    return bytes;
}

} // namespace Tavrin
