/*
 * Measures the text with one conversion pass, then converts it into a buffer of length + 1 wide
 * characters, so the terminator fits.
 */
#include "PinText.h"

#include <cstdlib>
#include <new>

wchar_t* AnsiToWide(const char* text)
{
    size_t length = std::mbstowcs(nullptr, text, 0);
    if (length == static_cast<size_t>(-1)) {
        return nullptr;
    }
    wchar_t* wide = new (std::nothrow) wchar_t[length + 1];
    if (wide == nullptr) {
        return nullptr;
    }
    std::mbstowcs(wide, text, length + 1);
    return wide;
}

wchar_t* StringToWide(const std::string& text)
{
    return AnsiToWide(text.c_str());
}
