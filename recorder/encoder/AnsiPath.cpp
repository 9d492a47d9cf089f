#include "AnsiPath.h"

#include <windows.h>

#include <vector>

namespace {

// True when text, read back in the ANSI code page, is path again.
bool ReadsBackAs(const std::string& text, const wchar_t* path)
{
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return false;
    std::vector<wchar_t> wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.c_str(), -1, wide.data(), length);
    return wcscmp(wide.data(), path) == 0;
}

} // namespace

std::string ToAnsiPath(const wchar_t* path)
{
    if (!path || !*path)
        return std::string();
    // The process's code page (not the thread's, which follows the user's locale and may
    // differ), without best fit, and told to report every character it had to replace.
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, nullptr, 0, nullptr, &lossy);
    if (length <= 1 || lossy)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, &text[0], length, nullptr, nullptr);
    text.resize(static_cast<size_t>(length - 1));
    // What the flags do not catch (a code page's own look-alike mappings) the way back does.
    return ReadsBackAs(text, path) ? text : std::string();
}
