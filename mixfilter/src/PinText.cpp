#include "PinText.h"

#include <cstdlib>
#include <new>
#include <sstream>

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

std::string WideToString(const wchar_t* text)
{
    const size_t limit = 255; // bytes, terminator included
    char buffer[256];
    size_t length = std::wcstombs(buffer, text, limit);
    if (length == static_cast<size_t>(-1) || length >= limit) {
        return std::string();
    }
    return std::string(buffer, length);
}

bool PinNumberFromText(const std::string& text, int* pNumber)
{
    std::istringstream stream(text);
    int number = 0;
    if (!(stream >> number)) {
        return false;
    }
    *pNumber = number;
    return true;
}
