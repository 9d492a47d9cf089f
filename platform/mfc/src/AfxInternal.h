#pragma once
// What the library's window machinery shares between its source files: the per-thread
// state, the window handle map and the access that the window procedure needs.

#include "afxwin.h"
#include "HandleMap.h"

// Per thread: the message being handled (for Default) and the object waiting for the
// window that CreateEx or DoModal is creating.
struct AfxThreadState {
    MSG lastSentMsg = {};
    CWnd* pWndInit = nullptr;
    HHOOK hHookCbt = nullptr;
};
AfxThreadState& AfxGetThreadState();

// Works around the compiler's assumption that this is never null, for MFC's GetSafe...
// functions that callers may reach through a null object pointer.
template <class T> inline const T* AfxMaybeNull(const T* p)
{
    asm("" : "+r"(p));
    return p;
}

class AfxInternal {
public:
    struct WindowTraits {
        static HWND& Handle(CWnd& wnd) { return wnd.m_hWnd; }
        static bool IsAlive(HWND hWnd) { return ::IsWindow(hWnd) != FALSE; }
        static CWnd* MakeTemporary(HWND hWnd);
    };
    typedef HandleMap<CWnd, HWND, WindowTraits> WindowMap;
    static WindowMap& Windows();

    // Binds pWnd to the next window this thread creates (a CBT hook), as CreateEx and
    // DoModal need; Unhook says whether that happened.
    static void HookWindowCreate(CWnd* pWnd);
    static bool UnhookWindowCreate();

    // Sends a message to the window's object with the thread's current message set.
    static LRESULT CallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    static BOOL CheckAutoCenter(CDialog& dialog) { return dialog.CheckAutoCenter(); }

private:
    static LRESULT CALLBACK CbtFilterHook(int code, WPARAM wParam, LPARAM lParam);
};
