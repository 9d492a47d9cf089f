// Binding objects to windows: subclassing an existing window, creating one, the handle map's
// permanent and temporary objects, and giving a window back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afxwin.h"

namespace {

const UINT WM_PING = WM_APP + 1;

std::vector<UINT> g_plainMessages;

// Stands for a window's original procedure: it notes private messages and leaves the answer to
// DefWindowProcW, which returns 0 for them.
LRESULT CALLBACK PlainProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_APP)
        g_plainMessages.push_back(message);
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

HWND CreatePlainWindow()
{
    // Registered on first use and kept for the process, since a second registration under the same
    // name would fail.
    static const ATOM atom = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &PlainProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"LarkAfxPlainWindow";
        return RegisterClassW(&wc);
    }();
    return CreateWindowExW(0, MAKEINTATOM(atom), L"plain", WS_POPUP, 0, 0, 80, 40, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Records what it sees when it is bound and which messages reach its map.
class Subclasser : public CWnd {
public:
    std::vector<std::string> log;

protected:
    void PreSubclassWindow() override
    {
        const bool attached = m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this;
        // Tells whether AfxWndProc is already the window's procedure. The tests expect this to be
        // false here, so PreSubclassWindow runs with a valid handle but before messages come to
        // the object.
        const bool routed = GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&AfxWndProc);
        log.push_back(std::string("PreSubclassWindow") + (attached ? " attached" : "") + (routed ? " routed" : ""));
    }
    afx_msg LRESULT OnPing(WPARAM, LPARAM) { log.push_back("Ping"); return 7; }
    // Default() is needed for creation to succeed: WM_NCCREATE must return nonzero, or the window
    // is not made.
    afx_msg LRESULT OnNcCreate(WPARAM, LPARAM) { log.push_back("NcCreate"); return Default(); }
    afx_msg LRESULT OnCreate(WPARAM, LPARAM) { log.push_back("Create"); return Default(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Subclasser, CWnd)
    ON_MESSAGE(WM_PING, &Subclasser::OnPing)
    ON_MESSAGE(WM_NCCREATE, &Subclasser::OnNcCreate)
    ON_MESSAGE(WM_CREATE, &Subclasser::OnCreate)
END_MESSAGE_MAP()

TEST(Subclassing, PreSubclassWindowSeesTheHandleBeforeMessagesAreRouted)
{
    // The list is shared by the tests in this file, so it starts empty here.
    g_plainMessages.clear();
    const HWND hWnd = CreatePlainWindow();
    ASSERT_NE(hWnd, nullptr);
    {
        Subclasser window;
        ASSERT_TRUE(window.SubclassWindow(hWnd));
        EXPECT_EQ(window.log, (std::vector<std::string>{"PreSubclassWindow attached"}));

        // The map takes its own message; the rest goes on to the window's own procedure.
        EXPECT_EQ(SendMessageW(hWnd, WM_PING, 0, 0), 7);
        SendMessageW(hWnd, WM_APP + 9, 0, 0);
        EXPECT_EQ(window.log.back(), "Ping");
        // WM_PING is missing because the map answered it with 7 and did not pass it on.
        EXPECT_EQ(g_plainMessages, (std::vector<UINT>{WM_APP + 9}));

        // Given back, the window is as it was.
        EXPECT_EQ(window.UnsubclassWindow(), hWnd);
        EXPECT_EQ(window.m_hWnd, nullptr);
        EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
        EXPECT_EQ(SendMessageW(hWnd, WM_PING, 0, 0), 0);
        EXPECT_EQ(window.log.size(), 2u);
        // The second WM_PING now lands in PlainProc, while the log keeps its two entries:
        // PreSubclassWindow and the first Ping.
        EXPECT_EQ(g_plainMessages, (std::vector<UINT>{WM_APP + 9, WM_PING}));
    }
    // The object went out of scope without a handle, so its destructor had no window to destroy.
    EXPECT_TRUE(IsWindow(hWnd));
    DestroyWindow(hWnd);
}

TEST(Subclassing, WindowHeldByOneObjectIsRefusedToAnother)
{
    const HWND hWnd = CreatePlainWindow();
    Subclasser first;
    Subclasser second;
    ASSERT_TRUE(first.SubclassWindow(hWnd));
    EXPECT_FALSE(second.SubclassWindow(hWnd));
    // Attach is held to the same rule as SubclassWindow: a handle has at most one permanent
    // object. The refused object keeps a null handle, and the first stays in the map.
    EXPECT_FALSE(second.Attach(hWnd));
    EXPECT_EQ(second.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), &first);
    EXPECT_TRUE(first.DestroyWindow());
    EXPECT_EQ(first.m_hWnd, nullptr);
}

TEST(Subclassing, CreatedWindowIsBoundBeforeItsFirstMessages)
{
    Subclasser window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"made", WS_POPUP, 0, 0, 60, 30, nullptr, nullptr));
    // The binding has to happen during creation: an object attached only after CreateEx had made
    // the window would miss WM_NCCREATE and WM_CREATE.
    EXPECT_EQ(window.log, (std::vector<std::string>{"PreSubclassWindow attached", "NcCreate", "Create"}));
}

class FailingCreation : public CWnd {
public:
    bool cleanedUp = false;

protected:
    void PostNcDestroy() override { cleanedUp = true; }
};

TEST(Subclassing, CreationThatFailsLeavesNoHandleAndCallsPostNcDestroy)
{
    FailingCreation window;
    // The class name is not registered, so no window comes into being and no WM_NCDESTROY can
    // arrive. PostNcDestroy is still called, which lets an object that frees itself there do so on
    // failure too.
    EXPECT_FALSE(window.CreateEx(0, L"NoSuchWindowClass", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(window.m_hWnd, nullptr);
    EXPECT_TRUE(window.cleanedUp);
}

TEST(HandleMap, UnknownHandleGetsOneTemporaryAndAttachedHandleItsObject)
{
    const HWND hWnd = CreatePlainWindow();
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    CWnd* temporary = CWnd::FromHandle(hWnd);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->m_hWnd, hWnd);
    // Asking again returns the same temporary object; it is found by FromHandle but not by
    // FromHandlePermanent.
    EXPECT_EQ(CWnd::FromHandle(hWnd), temporary);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    EXPECT_STREQ(temporary->GetRuntimeClass()->m_lpszClassName, "CWnd");
    {
        Subclasser window;
        ASSERT_TRUE(window.Attach(hWnd));
        EXPECT_EQ(CWnd::FromHandle(hWnd), &window);
        // Detach gives up the handle, so leaving the scope does not destroy the window.
        EXPECT_EQ(window.Detach(), hWnd);
    }
    EXPECT_TRUE(IsWindow(hWnd));
    // The permanent object only took precedence; once it is detached, the lookup finds the earlier
    // temporary again.
    EXPECT_EQ(CWnd::FromHandle(hWnd), temporary);
    DestroyWindow(hWnd);
}

TEST(HandleMap, ObjectGoingAwayDestroysItsWindow)
{
    HWND hWnd = nullptr;
    {
        Subclasser window;
        ASSERT_TRUE(window.CreateEx(0, nullptr, L"scoped", WS_POPUP, 0, 0, 60, 30, nullptr, nullptr));
        // Copied out so the handle can be checked after the object is gone. Nothing detached it,
        // so the destructor takes the window down with it.
        hWnd = window.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
}

} // namespace
