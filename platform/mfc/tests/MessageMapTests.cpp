// Message maps as windows run them: entries found through the base maps, the handler's
// arguments unpacked from the message, results handed back, and what no entry takes going
// to the window's own procedure.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afxwin.h"

namespace {

// Private messages start at WM_APP, so RecordingProc can tell them from system traffic with one
// comparison.
const UINT WM_PING = WM_APP + 1;
const UINT WM_PONG = WM_APP + 2;
const UINT WM_UNMAPPED = WM_APP + 3;
const UINT WM_PASS_ON = WM_APP + 5;

class BaseProbe : public CWnd {
public:
    std::vector<std::string> calls;

    // A null class name leaves the choice of window class to CreateEx; a test passes its own class
    // when it needs to see what reaches the window procedure. Without WS_VISIBLE the window never
    // shows.
    BOOL CreateHidden(LPCTSTR className = nullptr)
    {
        return CreateEx(0, className, L"probe", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr);
    }

protected:
    // The handlers of both probes return different numbers (11, 22, 33), so the result of
    // SendMessage alone tells which one ran.
    afx_msg LRESULT OnPing(WPARAM, LPARAM) { calls.push_back("Base.Ping"); return 11; }
    afx_msg LRESULT OnPong(WPARAM, LPARAM) { calls.push_back("Base.Pong"); return 22; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseProbe, CWnd)
    ON_MESSAGE(WM_PING, &BaseProbe::OnPing)
    ON_MESSAGE(WM_PONG, &BaseProbe::OnPong)
END_MESSAGE_MAP()

class DerivedProbe : public BaseProbe {
protected:
    afx_msg LRESULT OnDerivedPing(WPARAM, LPARAM) { calls.push_back("Derived.Ping"); return 33; }
    DECLARE_MESSAGE_MAP()
};

// Naming BaseProbe as the base map is what lets WM_PONG, which has no entry here, be found one
// level up. WM_PING stops at this map, so Base.Ping is not called for a DerivedProbe.
BEGIN_MESSAGE_MAP(DerivedProbe, BaseProbe)
    ON_MESSAGE(WM_PING, &DerivedProbe::OnDerivedPing)
END_MESSAGE_MAP()

TEST(MessageMap, DerivedEntryWinsAndBaseEntriesAreReached)
{
    DerivedProbe probe;
    ASSERT_TRUE(probe.CreateHidden());
    EXPECT_EQ(probe.SendMessage(WM_PING), 33);
    EXPECT_EQ(probe.SendMessage(WM_PONG), 22);
    // With no entry in either map the message ends in the default procedure, which answers 0, and
    // the calls list below gains nothing.
    EXPECT_EQ(probe.SendMessage(WM_UNMAPPED), 0);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"Derived.Ping", "Base.Pong"}));
}

// Records each handler's arguments as text.
class ArgumentProbe : public CWnd {
public:
    std::string last;
    HICON dragIcon = nullptr;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) { Record("LButtonDown", nFlags, point); }
    afx_msg void OnMouseMove(UINT nFlags, CPoint point) { Record("MouseMove", nFlags, point); }
    afx_msg void OnSize(UINT nType, int cx, int cy)
    {
        last = "Size " + std::to_string(nType) + " " + std::to_string(cx) + "x" + std::to_string(cy);
    }
    // The window handle in wParam arrives as a CWnd pointer. For the probe's own handle it has to
    // be the probe object itself, hence the comparison with this.
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
    {
        last = std::string("SetCursor ") + (pWnd == this ? "self " : "other ") + std::to_string(nHitTest) + " " +
               std::to_string(message);
        return TRUE;
    }
    afx_msg LRESULT OnNcHitTest(CPoint point)
    {
        last = "NcHitTest (" + std::to_string(point.x) + "," + std::to_string(point.y) + ")";
        return HTBOTTOMRIGHT;
    }
    // The handler gets a CDC around the handle sent in wParam, so the raw handles are compared,
    // not the objects.
    afx_msg BOOL OnEraseBkgnd(CDC* pDC)
    {
        last = std::string("EraseBkgnd ") + (pDC->m_hDC == m_paintDc ? "given dc" : "other dc");
        return TRUE;
    }
    afx_msg HCURSOR OnQueryDragIcon()
    {
        last = "QueryDragIcon";
        return dragIcon;
    }
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam)
    {
        last = "SysCommand " + std::to_string(nID) + " " + std::to_string(lParam);
    }
    afx_msg void OnTimer(UINT_PTR nIDEvent) { last = "Timer " + std::to_string(nIDEvent); }
    // The result of this message travels through the structure, not the return value: what is
    // written here lands in the sender's MINMAXINFO.
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI)
    {
        last = "GetMinMaxInfo";
        lpMMI->ptMinTrackSize = CPoint(123, 45);
    }
    DECLARE_MESSAGE_MAP()

public:
    // Must be set before WM_ERASEBKGND is sent, since OnEraseBkgnd compares the DC it gets with
    // this handle.
    HDC m_paintDc = nullptr;

private:
    void Record(const char* name, UINT flags, CPoint point)
    {
        last = std::string(name) + " " + std::to_string(flags) + " (" + std::to_string(point.x) + "," +
               std::to_string(point.y) + ")";
    }
};

// These macros take no handler argument: each one binds to a fixed member name such as
// OnLButtonDown, so renaming a handler above breaks its entry.
BEGIN_MESSAGE_MAP(ArgumentProbe, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_SIZE()
    ON_WM_SETCURSOR()
    ON_WM_NCHITTEST()
    ON_WM_ERASEBKGND()
    ON_WM_QUERYDRAGICON()
    ON_WM_SYSCOMMAND()
    ON_WM_TIMER()
    ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

TEST(MessageMap, HandlersGetTheMessagesArgumentsAndGiveTheResult)
{
    ArgumentProbe probe;
    ASSERT_TRUE(probe.CreateEx(0, nullptr, L"probe", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
    probe.dragIcon = LoadIconW(nullptr, IDI_APPLICATION);
    probe.m_paintDc = GetDC(probe.m_hWnd);

    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::string recorded;
        LRESULT result;
    };
    // Coordinates are packed as 16-bit halves and must come out signed: MAKELPARAM(-5, 7) holds
    // 0xFFFB in its low word, and the handler has to see -5, not 65531. WM_SETCURSOR splits lParam
    // the same way, into hit test 1 and message 512 (WM_MOUSEMOVE). WM_SYSCOMMAND passes lParam
    // whole, so 0x12345 is recorded as 74565.
    const Case cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-5, 7), "LButtonDown 1 (-5,7)", 0},
        {WM_MOUSEMOVE, 0, MAKELPARAM(300, -2), "MouseMove 0 (300,-2)", 0},
        {WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(640, 480), "Size 1 640x480", 0},
        {WM_SETCURSOR, reinterpret_cast<WPARAM>(probe.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE),
         "SetCursor self 1 512", TRUE},
        {WM_NCHITTEST, 0, MAKELPARAM(-10, 20), "NcHitTest (-10,20)", HTBOTTOMRIGHT},
        {WM_ERASEBKGND, reinterpret_cast<WPARAM>(probe.m_paintDc), 0, "EraseBkgnd given dc", TRUE},
        {WM_QUERYDRAGICON, 0, 0, "QueryDragIcon", reinterpret_cast<LRESULT>(probe.dragIcon)},
        {WM_SYSCOMMAND, 0x10, 0x12345, "SysCommand 16 74565", 0},
        {WM_TIMER, 7, 0, "Timer 7", 0},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a message that reaches no handler cannot pass on the text left
        // by the one before.
        probe.last.clear();
        EXPECT_EQ(probe.SendMessage(c.message, c.wParam, c.lParam), c.result) << c.recorded;
        EXPECT_EQ(probe.last, c.recorded);
    }

    // Kept out of the table because its outcome is read from the structure, not from the result.
    MINMAXINFO info = {};
    probe.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(probe.last, "GetMinMaxInfo");
    EXPECT_EQ(info.ptMinTrackSize.x, 123);
    EXPECT_EQ(info.ptMinTrackSize.y, 45);
    ReleaseDC(probe.m_hWnd, probe.m_paintDc);
}

// A window class of its own whose procedure records the application messages it gets.
std::vector<std::pair<UINT, WPARAM>> g_rawMessages;

// Answers WM_PASS_ON with 0x55, a value that shows a result really came from this procedure; other
// private messages get 0. Messages below WM_APP are not recorded, so creation and destruction
// leave no trace in the list.
LRESULT CALLBACK RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_APP) {
        g_rawMessages.emplace_back(message, wParam);
        return message == WM_PASS_ON ? 0x55 : 0;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

LPCWSTR RecordingClass()
{
    // The static initializer registers the class once per process; registering the same name a
    // second time would fail and give a zero atom.
    static const ATOM atom = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &RecordingProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"LarkAfxRecordingWindow";
        return RegisterClassW(&wc);
    }();
    return MAKEINTATOM(atom);
}

class PassingProbe : public BaseProbe {
protected:
    // Default() hands the message being handled to the window's own procedure and returns its
    // answer. For WM_PASS_ON that is 0x55, so the sender gets 0x56, which proves both steps ran.
    afx_msg LRESULT OnPassOn(WPARAM, LPARAM) { calls.push_back("PassOn"); return Default() + 1; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PassingProbe, BaseProbe)
    ON_MESSAGE(WM_PASS_ON, &PassingProbe::OnPassOn)
END_MESSAGE_MAP()

TEST(MessageMap, WhatNoEntryTakesAndDefaultGoToTheWindowsOwnProcedure)
{
    // The list is shared by the whole file, so it is emptied before the window exists.
    g_rawMessages.clear();
    PassingProbe probe;
    ASSERT_TRUE(probe.CreateHidden(RecordingClass()));
    EXPECT_EQ(probe.SendMessage(WM_PING, 1), 11);
    EXPECT_EQ(probe.SendMessage(WM_UNMAPPED, 2), 0);
    EXPECT_EQ(probe.SendMessage(WM_PASS_ON, 3), 0x56);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"Base.Ping", "PassOn"}));
    // WM_PING is absent because BaseProbe's entry took it and did not call Default().
    EXPECT_EQ(g_rawMessages, (std::vector<std::pair<UINT, WPARAM>>{{WM_UNMAPPED, 2}, {WM_PASS_ON, 3}}));
}

class SelfDeleting : public CWnd {
public:
    // The log is held by reference since the object is gone by the time the test reads it; the
    // vector must outlive the window.
    explicit SelfDeleting(std::vector<std::string>& log) : m_log(log) {}

protected:
    afx_msg void OnDestroy()
    {
        // While WM_DESTROY is handled the handle still maps to this object; the entry records
        // that, and PostNcDestroy records that the handle has been cleared by then.
        m_log.push_back(FromHandlePermanent(m_hWnd) == this ? "OnDestroy attached" : "OnDestroy");
        CWnd::OnDestroy();
    }
    void PostNcDestroy() override
    {
        m_log.push_back(m_hWnd == nullptr ? "PostNcDestroy detached" : "PostNcDestroy");
        // Requires an object made with new, and must stay the last statement, as no member may be
        // touched after it.
        delete this;
    }
    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::string>& m_log;
};

BEGIN_MESSAGE_MAP(SelfDeleting, CWnd)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST(MessageMap, DestroyedWindowIsDetachedBeforePostNcDestroy)
{
    std::vector<std::string> log;
    SelfDeleting* window = new SelfDeleting(log);
    ASSERT_TRUE(window->CreateEx(0, nullptr, L"gone", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    // The handle is copied because the pointer dangles once the window is destroyed; after that
    // only its value is used.
    const HWND hWnd = window->m_hWnd;
    ASSERT_EQ(CWnd::FromHandlePermanent(hWnd), window);
    EXPECT_TRUE(::DestroyWindow(hWnd));
    EXPECT_EQ(log, (std::vector<std::string>{"OnDestroy attached", "PostNcDestroy detached"}));
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
}

} // namespace
