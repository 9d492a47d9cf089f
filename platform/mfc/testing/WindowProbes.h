#pragma once
// What window tests read back from real windows: rectangles in the parent's client
// coordinates, texts, pixels of a colour, a tooltip's text, a control's font.

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace WindowProbes {

inline RECT RectInParent(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

inline std::wstring Text(HWND window)
{
    std::vector<wchar_t> text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return text.data();
}

// Pixels of exactly this colour in the window's client area, as it is drawn now.
inline int PixelsOfColour(HWND window, COLORREF colour)
{
    RECT client = {};
    GetClientRect(window, &client);
    const HDC dc = GetDC(window);
    int count = 0;
    for (int y = client.top; y < client.bottom; ++y)
        for (int x = client.left; x < client.right; ++x)
            count += GetPixel(dc, x, y) == colour;
    ReleaseDC(window, dc);
    return count;
}

// The text of tool toolId of window in whichever tooltip of the window's thread knows it.
inline std::wstring TooltipText(HWND window, UINT_PTR toolId)
{
    struct Search {
        HWND window;
        UINT_PTR toolId;
        std::wstring text;
    } search = {window, toolId, L""};
    EnumThreadWindows(
        GetWindowThreadProcessId(window, nullptr),
        [](HWND candidate, LPARAM param) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t className[32] = {};
            GetClassNameW(candidate, className, 32);
            if (lstrcmpiW(className, TOOLTIPS_CLASSW) != 0)
                return TRUE;
            wchar_t text[1100] = {};
            TTTOOLINFOW info = {};
            info.cbSize = TTTOOLINFOW_V2_SIZE;
            info.hwnd = s->window;
            info.uId = s->toolId;
            info.lpszText = text;
            SendMessageW(candidate, TTM_GETTEXTW, 1100, reinterpret_cast<LPARAM>(&info));
            if (text[0] == L'\0')
                return TRUE;
            s->text = text;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.text;
}

inline LOGFONTW FontOf(HWND window)
{
    LOGFONTW font = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof(font), &font);
    return font;
}

// The extent of text drawn with font.
inline SIZE TextExtent(const LOGFONTW& font, const std::wstring& text)
{
    const HFONT handle = CreateFontIndirectW(&font);
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, handle);
    SIZE extent = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(handle);
    return extent;
}

} // namespace WindowProbes
