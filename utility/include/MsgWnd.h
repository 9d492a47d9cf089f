#pragma once
// A hidden top-level window owned by an object: every message of the window goes to the
// object's WalkMessage, which a derived class overrides. The window belongs to the thread
// that builds the object, whose message loop delivers its messages.
//
// Message parameters use the Windows types (32 bits wide on 32-bit Windows, 64 on 64-bit
// Windows), so that handles and pointers carried by a message are never cut.

#include <windows.h>

#include "HobwickApi.h"

namespace nsPlimsk {

class HOBWICK_API CMsgWnd {
public:
    // Null or empty className: a fresh GUID text. A class name that exists already gives
    // an object without a window.
    CMsgWnd(wchar_t* className = nullptr, HWND parent = nullptr);
    // Copies refer to the same window but are not routed its messages, and never close it.
    // Assignment closes the object's own window first.
    CMsgWnd(const CMsgWnd& other);
    CMsgWnd& operator=(const CMsgWnd& other);
    // Closes the window routed to this object (WM_CLOSE) and stops the routing; an object
    // that only copied a handle closes nothing.
    ~CMsgWnd();

    // Called for every message of the window; the result does not change what the window
    // procedure returns, which is always DefWindowProcW's.
    virtual LRESULT WalkMessage(UINT message, WPARAM wParam, LPARAM lParam);

    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Registered once when the library loads from fixed GUID texts, so every process has
    // the same numbers and can post them to another's windows.
    static const int m_nFtpTransAbortEvent;
    static const int m_nMainAppExitEvent;
    static const int m_nUpdateMemFileListEvent;

    // Free for the users of the class; nothing here reads them.
    bool m_bFirst;
    bool m_bSecond;
    HWND m_hParent;
    // The hidden window, null when it could not be made or once it is destroyed.
    HWND m_hWnd;
};

} // namespace nsPlimsk
