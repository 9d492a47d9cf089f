// The About box as it runs: opened from the system menu of the real main window, and opened
// and closed a hundred times without leaving GDI or USER objects behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AboutDlg.h"
#include "GuiObjectCount.h"
#include "HelpProgram.h"
#include "LinuxCommand.h"
#include "MainWindowSession.h"
#include "MessageBoxRecorder.h"
#include "ModalDialogRunner.h"
#include "WindowProbes.h"

using namespace WindowProbes;

namespace {

const UINT_PTR kToolId = 1;
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kLinkBlue = RGB(0, 0, 238);

// The About box of the main window's thread, once it is shown.
HWND WaitForAboutBox(const MainWindowSession& session, DWORD timeoutMs = 10000)
{
    struct Search {
        HWND owner;
        HWND found;
    } search = {session.Window(), nullptr};
    const DWORD start = GetTickCount();
    while (search.found == nullptr && GetTickCount() - start < timeoutMs) {
        EnumThreadWindows(
            GetWindowThreadProcessId(session.Window(), nullptr),
            [](HWND window, LPARAM param) CALLBACK -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                wchar_t className[16] = {};
                GetClassNameW(window, className, 16);
                if (wcscmp(className, L"#32770") != 0 || window == s->owner || !IsWindowVisible(window) ||
                    GetWindow(window, GW_OWNER) != s->owner)
                    return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr)
            Sleep(20);
    }
    return search.found;
}

bool WaitUntilGone(HWND window, DWORD timeoutMs = 10000)
{
    const DWORD start = GetTickCount();
    while (IsWindow(window) && GetTickCount() - start < timeoutMs)
        Sleep(20);
    return !IsWindow(window);
}

HWND OpenFromSystemMenu(const MainWindowSession& session)
{
    PostMessageW(session.Window(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    return WaitForAboutBox(session);
}

RECT DialogUnits(HWND dialog, int x, int y, int cx, int cy)
{
    RECT rect = {x, y, x + cx, y + cy};
    MapDialogRect(dialog, &rect);
    return rect;
}

// The About box's children, in Z order.
std::vector<HWND> Children(HWND dialog)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// Keeps a picture of the box beside the test, for a look at how it is drawn.
void KeepScreenshot(HWND window, const std::wstring& folder, const char* name)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    const std::string geometry = std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top) +
                                 "+" + std::to_string(rect.left) + "+" + std::to_string(rect.top);
    std::string output;
    EXPECT_EQ(RunLinuxCommand(folder, "import -window root -crop " + geometry + " " + name, &output), 0) << output;
}

// One open, hover and close of the box on this thread.
void OpenHoverAndClose()
{
    CAboutDlg dialog;
    ModalDialogRunner runner;
    runner.Run(dialog, [](HWND about) {
        const HWND link = GetDlgItem(about, IDC_HYPERLINK);
        SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
        SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(-3, -3));
        PostMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_TRUE(runner.ScriptRan());
    EXPECT_FALSE(runner.TimedOut());
}

TEST(AboutBoxHandles, AHundredOpenAndCloseCyclesLeaveNoGdiOrUserObjectBehind)
{
    // Each link copies the help program's hand and destroys the copy when the system's hand
    // replaces it.
    ScopedHelpProgram helpProgram(MainWindowSession::ProgramFolder() + L"FakeHelpProgram.exe");
    // The first boxes fill the system's caches (fonts, the icon, the hand cursor).
    for (int i = 0; i < 10; ++i)
        OpenHoverAndClose();
    const GuiObjectCount before = GuiObjectCount::Now();
    for (int i = 0; i < 100; ++i)
        OpenHoverAndClose();
    const GuiObjectCount after = GuiObjectCount::Now();
    // A leak adds at least one object per cycle, a hundred in all; the system's own caches
    // (fonts, device contexts) move a few objects either way meanwhile.
    const DWORD cacheSlack = 5;
    EXPECT_LE(after.gdi, before.gdi + cacheSlack);
    EXPECT_LE(after.user, before.user + cacheSlack);
    std::printf("GDI objects %lu -> %lu, USER objects %lu -> %lu over 100 cycles\n", before.gdi, after.gdi,
                before.user, after.user);
}

TEST(AboutBoxFromMainWindow, OpensFromTheSystemMenuWhiteAndUntitledWithOnlyOkFollowingTheCorner)
{
    MessageBoxRecorder boxes;
    // As in the program, the main window is the application's: the box's owner.
    CWinApp app(L"Larkdeck");
    MainWindowSession session;
    ASSERT_NE(session.Window(), nullptr);
    session.OnUi([&] { app.m_pMainWnd = &session.Dialog(); });
    CString item;
    ASSERT_TRUE(GetMenuStringW(GetSystemMenu(session.Window(), FALSE), IDM_ABOUTBOX, item.GetBuffer(64), 64,
                               MF_BYCOMMAND));
    item.ReleaseBuffer();
    EXPECT_EQ(std::wstring(item.GetString()), L"关于 Larkdeck...");

    const HWND about = OpenFromSystemMenu(session);
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(IsWindowEnabled(session.Window())) << "the box is modal";
    EXPECT_EQ(GetWindowLongW(about, GWL_STYLE) & WS_CAPTION, 0);
    EXPECT_TRUE(GetWindowLongW(about, GWL_STYLE) & WS_THICKFRAME);
    EXPECT_EQ(Text(about), L"");
    RECT mainRect = {};
    RECT aboutRect = {};
    GetWindowRect(session.Window(), &mainRect);
    GetWindowRect(about, &aboutRect);
    EXPECT_NEAR((aboutRect.left + aboutRect.right) / 2, (mainRect.left + mainRect.right) / 2, 1) << "centred";
    EXPECT_NEAR((aboutRect.top + aboutRect.bottom) / 2, (mainRect.top + mainRect.bottom) / 2, 1) << "centred";
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(about, IDOK), GWL_STYLE) & WS_CLIPSIBLINGS);

    // White: a free spot left of the OK button and the corner above the contact line.
    RedrawWindow(about, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const RECT freeSpots[] = {DialogUnits(about, 100, 70, 10, 10), DialogUnits(about, 180, 2, 20, 8)};
    for (const RECT& spot : freeSpots) {
        const HDC dc = GetDC(about);
        EXPECT_EQ(GetPixel(dc, spot.left, spot.top), kWhite);
        EXPECT_EQ(GetPixel(dc, spot.right, spot.bottom), kWhite);
        ReleaseDC(about, dc);
    }

    // The link: its text's extent at its template position, the README beside the program
    // as its target, blue, the system selection colour while hovered, the hand cursor.
    const HWND link = GetDlgItem(about, IDC_HYPERLINK);
    const RECT templateRect = DialogUnits(about, 41, 42, 130, 8);
    const SIZE text = TextExtent(FontOf(link), Text(link));
    const RECT linkRect = RectInParent(link);
    EXPECT_EQ(Text(link), L"README.md");
    EXPECT_EQ(linkRect.left, templateRect.left);
    EXPECT_EQ(linkRect.top, templateRect.top);
    EXPECT_EQ(linkRect.right - linkRect.left, text.cx);
    EXPECT_EQ(linkRect.bottom - linkRect.top, text.cy);
    EXPECT_EQ(TooltipText(link, kToolId), MainWindowSession::ProgramFolder() + L"README.md");
    EXPECT_GE(PixelsOfColour(link, kLinkBlue), text.cx);
    SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    EXPECT_GE(PixelsOfColour(link, GetSysColor(COLOR_HIGHLIGHT)), text.cx);
    SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(-3, -3));
    EXPECT_GE(PixelsOfColour(link, kLinkBlue), text.cx);
    const bool handShown = session.OnUi([&] {
        return SendMessageW(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)) &&
               GetCursor() == LoadCursorW(nullptr, IDC_HAND);
    });
    EXPECT_TRUE(handShown);
    KeepScreenshot(about, MainWindowSession::ProgramFolder(), "AboutBox.png");

    // Growing moves the OK button with the corner and nothing else; shrinking is refused.
    const HWND ok = GetDlgItem(about, IDOK);
    std::vector<RECT> before;
    for (HWND child : Children(about))
        before.push_back(RectInParent(child));
    RECT frame = {};
    GetWindowRect(about, &frame);
    SetWindowPos(about, nullptr, 0, 0, frame.right - frame.left + 50, frame.bottom - frame.top + 30,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const std::vector<HWND> children = Children(about);
    for (size_t i = 0; i < children.size(); ++i) {
        RECT expected = before[i];
        if (children[i] == ok)
            OffsetRect(&expected, 50, 30);
        const RECT actual = RectInParent(children[i]);
        EXPECT_TRUE(EqualRect(&actual, &expected)) << "child " << i << " (id " << GetDlgCtrlID(children[i]) << ")";
    }
    SetWindowPos(about, nullptr, 0, 0, 20, 20, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT shrunk = {};
    GetWindowRect(about, &shrunk);
    EXPECT_EQ(shrunk.right - shrunk.left, frame.right - frame.left);
    EXPECT_EQ(shrunk.bottom - shrunk.top, frame.bottom - frame.top);

    // OK closes it; opened again, Esc closes it.
    PostMessageW(ok, BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntilGone(about));
    const HWND again = OpenFromSystemMenu(session);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetFocus(), nullptr) << "the test thread has no focus of its own";
    PostMessageW(GetDlgItem(again, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntilGone(again));
    EXPECT_TRUE(session.WaitOnUi([&] { return IsWindowEnabled(session.Window()) != FALSE; }));
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_TRUE(session.Close());
}

} // namespace
