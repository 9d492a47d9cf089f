#pragma once
// The number of GDI and USER objects this process holds, for tests that look for handle
// leaks: GetGuiResources where Windows answers it. Wine answers it with 0; there the live
// objects are counted by probing every handle index, which Wine's handle tables accept
// without the handle's upper (generation) bits: GDI objects by their type, windows of this
// process, and cursors and icons (Wine refuses those of other processes).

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
            const HWND window = reinterpret_cast<HWND>(index);
            DWORD process = 0;
            if (IsWindow(window)) {
                GetWindowThreadProcessId(window, &process);
                count.user += process == GetCurrentProcessId();
            } else if (IsCursorOrIcon(reinterpret_cast<HICON>(index))) {
                ++count.user;
            }
        }
        return count;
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
