#pragma once
// The number of GDI and USER objects this process holds, for tests that look for handle
// leaks: GetGuiResources where Windows answers it. Wine answers it with 0; there GDI objects,
// cursors and icons are counted by probing every handle index, which Wine's handle tables
// accept without the handle's upper (generation) bits (and Wine refuses cursors and icons of
// other processes). Windows are counted by walking the window trees instead: asking about a
// window handle that is not this process's costs a trip to the server, and 65535 of them
// took seconds, minutes on a busy machine.

#include <windows.h>

struct GuiObjectCount {
    DWORD gdi = 0;
    DWORD user = 0;

    bool operator==(const GuiObjectCount& other) const { return gdi == other.gdi && user == other.user; }

    static GuiObjectCount Now()
    {
        GuiObjectCount count;
        count.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
        count.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
        if (count.gdi == 0 && count.user == 0)
            count = ByProbing();
        return count;
    }

private:
    static GuiObjectCount ByProbing()
    {
        GuiObjectCount count;
        for (UINT_PTR index = 1; index <= 0xFFFF; ++index) {
            if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0)
                ++count.gdi;
            if (IsCursorOrIcon(reinterpret_cast<HICON>(index)))
                ++count.user;
        }
        count.user += OwnWindows();
        return count;
    }

    // Top-level windows, message-only windows, and all their descendants.
    static DWORD OwnWindows()
    {
        DWORD windows = 0;
        EnumWindows(AddTree, reinterpret_cast<LPARAM>(&windows));
        for (HWND messageOnly = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); messageOnly != nullptr;
             messageOnly = FindWindowExW(HWND_MESSAGE, messageOnly, nullptr, nullptr))
            AddTree(messageOnly, reinterpret_cast<LPARAM>(&windows));
        return windows;
    }

    static BOOL CALLBACK AddTree(HWND root, LPARAM windows)
    {
        AddOwn(root, windows);
        EnumChildWindows(root, AddOwn, windows);
        return TRUE;
    }

    static BOOL CALLBACK AddOwn(HWND window, LPARAM windows)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        *reinterpret_cast<DWORD*>(windows) += process == GetCurrentProcessId();
        return TRUE;
    }

    // GetIconInfo hands out copies of the bitmaps, which are deleted at once.
    static bool IsCursorOrIcon(HICON icon)
    {
        ICONINFO info = {};
        if (!GetIconInfo(icon, &info))
            return false;
        if (info.hbmColor != nullptr)
            DeleteObject(info.hbmColor);
        if (info.hbmMask != nullptr)
            DeleteObject(info.hbmMask);
        return true;
    }
};
