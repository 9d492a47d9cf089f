// CResizableDialog on a real resizable dialog: anchored children after resizing, the
// truncating anchor arithmetic, the minimum track size, the grip corner, list-box
// repainting, minimise and restore, white backgrounds and the drag by a free spot.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AboutTestIds.h"
#include "TempFolder.h"
#include "ModalDialogRunner.h"
#include "ResizableDialog.h"
#include "WindowProbes.h"

using namespace WindowProbes;

namespace {

// The arguments of one AnchorControl call. Each corner is tied to a point given in percent of the
// client area: 0 is the left or top edge and 100 the right or bottom edge. A second anchor of (-1,
// -1) makes the lower right corner follow the first one.
struct Anchor {
    int id;
    CSize topLeft;
    CSize bottomRight;
};

class AnchorDialog : public CResizableDialog {
public:
    explicit AnchorDialog(std::vector<Anchor> anchors)
        : CResizableDialog(IDD_RESIZE_TEST), m_anchors(std::move(anchors))
    {
    }

protected:
    BOOL OnInitDialog() override
    {
        // The base class goes first and the anchors are added afterwards. The child windows
        // already exist when WM_INITDIALOG arrives, so GetDlgItem finds them here.
        const BOOL result = CResizableDialog::OnInitDialog();
        for (const Anchor& anchor : m_anchors)
            AnchorControl(GetDlgItem(anchor.id)->GetSafeHwnd(), anchor.topLeft, anchor.bottomRight);
        // The base class's answer is passed on unchanged, because it decides whether the dialog
        // manager sets the initial focus.
        return result;
    }

private:
    std::vector<Anchor> m_anchors;
};

void WithResizableDialog(const std::vector<Anchor>& anchors, const std::function<void(HWND)>& script)
{
    // The dialog object lives until this function returns, so a script can still use it through
    // its window handle.
    AnchorDialog dialog(anchors);
    ModalDialogRunner runner;
    runner.Run(dialog, [&](HWND hDlg) {
        // A failed ASSERT leaves only the script, so EndDialog is still reached.
        script(hDlg);
        dialog.EndDialog(IDOK);
    });
    EXPECT_TRUE(runner.ScriptRan());
    EXPECT_FALSE(runner.TimedOut());
}

SIZE OuterSize(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

SIZE ClientSize(HWND window)
{
    RECT rect = {};
    GetClientRect(window, &rect);
    // A client rectangle starts at (0, 0), so its right and bottom edges are already the width and
    // height.
    return {rect.right, rect.bottom};
}

void SetOuterSize(HWND window, int width, int height)
{
    // The position given as 0, 0 is ignored because of SWP_NOMOVE: the upper left corner stays and
    // the right and bottom edges move.
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Grow(HWND window, int dx, int dy)
{
    const SIZE outer = OuterSize(window);
    // The frame does not change its thickness, so the client area grows by the same number of
    // pixels, unless the minimum size limits the result.
    SetOuterSize(window, outer.cx + dx, outer.cy + dy);
}

// Makes the client area width x height pixels.
void SetClientSize(HWND window, int width, int height)
{
    const SIZE outer = OuterSize(window);
    const SIZE client = ClientSize(window);
    // The difference between outer and client size is the frame. With an outer width of 416 and a
    // client width of 400, a wanted width of 333 gives 333 + 416 - 400 = 349.
    SetOuterSize(window, width + outer.cx - client.cx, height + outer.cy - client.cy);
}

RECT Shifted(RECT rect, int left, int top, int right, int bottom)
{
    // Each edge gets its own shift, so one helper covers moving and stretching: (10, 10, 50, 30)
    // shifted by 40, 0, 40, 0 gives (50, 10, 90, 30).
    return {rect.left + left, rect.top + top, rect.right + right, rect.bottom + bottom};
}

::testing::AssertionResult SameRect(const RECT& actual, const RECT& expected)
{
    if (EqualRect(&actual, &expected))
        return ::testing::AssertionSuccess();
    // EqualRect answers only yes or no, so the message spells out both rectangles.
    return ::testing::AssertionFailure() << "(" << actual.left << ", " << actual.top << ", " << actual.right << ", "
                                         << actual.bottom << ") instead of (" << expected.left << ", " << expected.top
                                         << ", " << expected.right << ", " << expected.bottom << ")";
}

TEST(ResizableDialogLayout, EachAnchoringKeepsItsCornersDistancesWhenTheDialogGrows)
{
    // The dialog grows by 40 x 20 pixels; a half anchor moves by half of that.
    const struct {
        const wchar_t* name;
        Anchor anchor;
        // An even growth gives a half anchor a whole shift whatever the opening size: in a client
        // area 301 pixels wide it stands at 150, and after growing by 40 at 341 / 2, cut to 170.
        RECT shift;  // left, top, right, bottom
    } cases[] = {
        {L"(100, 100) for both corners", {IDC_BOTTOM_RIGHT, CSize(100, 100), CSize(100, 100)}, {40, 20, 40, 20}},
        {L"(0, 0) and (100, 0)", {IDC_STRETCH, CSize(0, 0), CSize(100, 0)}, {0, 0, 40, 0}},
        {L"(50, 50) for both corners", {IDC_CENTRED, CSize(50, 50), CSize(50, 50)}, {20, 10, 20, 10}},
        {L"(100, 0) with (-1, -1) as second anchor", {IDC_SECOND_NONE, CSize(100, 0), CSize(-1, -1)}, {40, 0, 40, 0}},
    };
    // Filled in the order of the cases, as are the rectangles measured before growing, so one
    // index serves all three.
    std::vector<Anchor> anchors;
    for (const auto& c : cases)
        anchors.push_back(c.anchor);
    WithResizableDialog(anchors, [&](HWND hDlg) {
        std::vector<RECT> before;
        for (const auto& c : cases)
            before.push_back(RectInParent(GetDlgItem(hDlg, c.anchor.id)));
        // The counterpart of the anchored children: this button has no anchor and must not move at
        // all.
        const RECT unanchored = RectInParent(GetDlgItem(hDlg, IDC_PLAIN_BUTTON));

        Grow(hDlg, 40, 20);
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            const RECT& s = cases[i].shift;
            EXPECT_TRUE(SameRect(RectInParent(GetDlgItem(hDlg, cases[i].anchor.id)),
                                 Shifted(before[i], s.left, s.top, s.right, s.bottom)));
        }
        EXPECT_TRUE(SameRect(RectInParent(GetDlgItem(hDlg, IDC_PLAIN_BUTTON)), unanchored));
    });
}

TEST(ResizableDialogLayout, AHalfAnchorInA333PixelWideClientAreaStandsAt166)
{
    WithResizableDialog({{IDC_CENTRED, CSize(50, 0), CSize(50, 0)}}, [&](HWND hDlg) {
        const HWND child = GetDlgItem(hDlg, IDC_CENTRED);
        // Only the width changes here, and the anchor's vertical part is 0, so any movement comes
        // from the horizontal calculation.
        SetClientSize(hDlg, 400, ClientSize(hDlg).cy);
        ASSERT_EQ(ClientSize(hDlg).cx, 400);
        const RECT at400 = RectInParent(child);  // anchor at 200
        SetClientSize(hDlg, 333, ClientSize(hDlg).cy);
        // The dialog cannot be made smaller than it opened, so this also confirms that 333 is not
        // below its opening width; otherwise the calculation would start from another number.
        ASSERT_EQ(ClientSize(hDlg).cx, 333);
        // 333 * 50 / 100 is 166.5 and is cut to 166, so both edges move by 166 - 200 = -34.
        // Rounding up would give -33 and fail.
        EXPECT_TRUE(SameRect(RectInParent(child), Shifted(at400, 166 - 200, 0, 166 - 200, 0)));
    });
}

TEST(ResizableDialogFrame, CannotShrinkBelowItsOpeningSizeButGrows)
{
    WithResizableDialog({}, [&](HWND hDlg) {
        const SIZE opening = OuterSize(hDlg);
        // Zeroed, so the minimum size found in it afterwards must have been put there while the
        // message was handled.
        MINMAXINFO info = {};
        SendMessageW(hDlg, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(info.ptMinTrackSize.x, opening.cx);
        EXPECT_EQ(info.ptMinTrackSize.y, opening.cy);

        // For a resizable window Windows asks for the minimum size during SetWindowPos too, not
        // only while the user drags, so this request is raised to the opening size.
        SetOuterSize(hDlg, opening.cx - 50, opening.cy - 30);
        EXPECT_EQ(OuterSize(hDlg).cx, opening.cx);
        EXPECT_EQ(OuterSize(hDlg).cy, opening.cy);
        SetOuterSize(hDlg, opening.cx + 50, opening.cy + 30);
        EXPECT_EQ(OuterSize(hDlg).cx, opening.cx + 50);
        EXPECT_EQ(OuterSize(hDlg).cy, opening.cy + 30);
    });
}

TEST(ResizableDialogFrame, TheBottomRightSquareIsASizingCornerAtEverySizeWhileTheGripIsShown)
{
    WithResizableDialog({}, [&](HWND hDlg) {
        // The sizing square has the width of a vertical scroll bar as its side, so the expected
        // limits follow the system settings.
        const int grip = GetSystemMetrics(SM_CXVSCROLL);
        auto hitTest = [&](int x, int y) {
            POINT point = {x, y};
            // WM_NCHITTEST carries screen coordinates, while the tests below think in client
            // coordinates.
            ClientToScreen(hDlg, &point);
            return SendMessageW(hDlg, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
        };
        // The first pass leaves the dialog at its opening size. The second shows that the square
        // moves with the corner and does not stay where it was at the start.
        for (int growth : {0, 60}) {
            SCOPED_TRACE(growth);
            Grow(hDlg, growth, growth);
            const SIZE client = ClientSize(hDlg);
            EXPECT_EQ(hitTest(client.cx - 1, client.cy - 1), HTBOTTOMRIGHT);
            // The leftmost column of the square, with the column beside it tested next. In a
            // client area 300 pixels wide with a grip of 17, column 283 still sizes and column 282
            // does not.
            EXPECT_EQ(hitTest(client.cx - grip, client.cy - 2), HTBOTTOMRIGHT);
            EXPECT_EQ(hitTest(client.cx - grip - 1, client.cy - 1), HTCLIENT);
            EXPECT_EQ(hitTest(client.cx / 2, client.cy / 2 - 5), HTCLIENT);
        }
        // FromHandlePermanent returns the C++ object really attached to the window and no
        // temporary wrapper, which is what makes the cast valid. With the grip hidden, the corner
        // has to act as plain client area again.
        static_cast<CResizableDialog*>(CWnd::FromHandlePermanent(hDlg))->SetGripVisible(FALSE);
        const SIZE client = ClientSize(hDlg);
        EXPECT_EQ(hitTest(client.cx - 1, client.cy - 1), HTCLIENT);
    });
}

// Counts the list box's WM_PAINT messages.
int g_listPaints = 0;
// The list box's own procedure. It is global because a window procedure gets no context of its
// own, so only one list box can be counted at a time.
WNDPROC g_listProc = nullptr;
LRESULT CALLBACK CountingListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
        ++g_listPaints;
    // Everything is passed on, WM_PAINT included. An unhandled WM_PAINT would leave the area
    // invalid and be sent again and again.
    return CallWindowProcW(g_listProc, window, message, wParam, lParam);
}

TEST(ResizableDialogLayout, AListBoxScrolledRightIsRepaintedWhenItWidensAndOthersAreNot)
{
    // The list box can scroll 30 pixels to the right; the dialog first grows by preGrowth
    // pixels, then by growth pixels.
    const struct {
        const wchar_t* name;
        // The last case needs room to shrink, because the dialog does not go below its opening
        // size: it grows by 60 first and then gives back 20.
        int preGrowth;
        bool scrolledRight;
        int growth;
        // The limit of 30 changes by as much as the list widens. Widened by 20 it becomes 10:
        // position 30 is no longer possible and the content shifts, while position 0 remains
        // valid. Widened by 40 nothing is left to scroll. Made narrower by 20 the limit is 50, and
        // position 30 stays valid.
        bool repainted;
    } cases[] = {
        {L"scrolled right, widened", 0, true, 20, true},
        {L"at position 0, widened less than its scroll limit", 0, false, 20, false},
        {L"at position 0, widened more than its scroll limit", 0, false, 40, true},
        {L"scrolled right, made narrower", 60, true, -20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WithResizableDialog({{IDC_LIST, CSize(0, 0), CSize(100, 0)}}, [&](HWND hDlg) {
            const HWND list = GetDlgItem(hDlg, IDC_LIST);
            Grow(hDlg, c.preGrowth, 0);
            RECT client = {};
            GetClientRect(list, &client);
            // Measured after the first growth, so the scroll limit is 30 in each case whatever the
            // list's width.
            SendMessageW(list, LB_SETHORIZONTALEXTENT, client.right + 30, 0);
            SCROLLINFO info = {};
            info.cbSize = sizeof(info);
            info.fMask = SIF_RANGE | SIF_PAGE;
            ASSERT_TRUE(GetScrollInfo(list, SB_HORZ, &info));
            // The largest position is nMax - nPage + 1. A list 200 pixels wide with an extent of
            // 230 has nMax 229 and nPage 200, which gives 30.
            ASSERT_EQ(info.nMax - static_cast<int>(info.nPage) + 1, 30);
            if (c.scrolledRight) {
                SendMessageW(list, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30), 0);
                ASSERT_EQ(GetScrollPos(list, SB_HORZ), 30);
            }
            // Carries out pending painting before the counter is installed, so that it is not
            // counted as a result of the resizing.
            UpdateWindow(list);
            g_listProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingListProc)));
            g_listPaints = 0;
            Grow(hDlg, c.growth, 0);
            // The script handles no queued messages between the growth and this check, so only
            // painting done during the resizing itself is counted.
            EXPECT_EQ(g_listPaints > 0, c.repainted);
            // The original procedure goes back before the dialog closes; the next case opens a new
            // list box and stores its procedure in the same variable.
            SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_listProc));
        });
    }
}

TEST(ResizableDialogLayout, MinimiseAndRestorePutEveryAnchoredChildBack)
{
    const std::vector<Anchor> anchors = {
        {IDC_BOTTOM_RIGHT, CSize(100, 100), CSize(100, 100)},
        {IDC_STRETCH, CSize(0, 0), CSize(100, 0)},
        {IDC_CENTRED, CSize(50, 50), CSize(50, 50)},
        {IDC_LIST, CSize(0, 0), CSize(100, 100)},
    };
    WithResizableDialog(anchors, [&](HWND hDlg) {
        // Moves the dialog away from its opening size, so children put back to their places in the
        // template would be noticed.
        Grow(hDlg, 30, 30);
        std::vector<RECT> before;
        for (const Anchor& anchor : anchors)
            before.push_back(RectInParent(GetDlgItem(hDlg, anchor.id)));
        // Minimising sends a WM_SIZE of its own. Whatever the layout does with it must not change
        // the distances the children keep after restoring.
        ShowWindow(hDlg, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(hDlg));
        ShowWindow(hDlg, SW_RESTORE);
        ASSERT_FALSE(IsIconic(hDlg));
        for (size_t i = 0; i < anchors.size(); ++i) {
            SCOPED_TRACE(anchors[i].id);
            EXPECT_TRUE(SameRect(RectInParent(GetDlgItem(hDlg, anchors[i].id)), before[i]));
        }
    });
}

TEST(ResizableDialogLayout, AnchoredButtonsOtherThanPushButtonsClipTheirSiblings)
{
    const struct {
        int id;
        bool clips;
    } cases[] = {{IDC_RADIO, true}, {IDC_PLAIN_BUTTON, false}};
    std::vector<Anchor> anchors;
    // Anchored to the lower left corner. The styles are read without any resizing, so the clipping
    // must already be set when the anchor is added.
    for (const auto& c : cases)
        anchors.push_back({c.id, CSize(0, 100), CSize(-1, -1)});
    WithResizableDialog(anchors, [&](HWND hDlg) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ((GetWindowLongW(GetDlgItem(hDlg, c.id), GWL_STYLE) & WS_CLIPSIBLINGS) != 0, c.clips);
        }
    });
}

TEST(ResizableDialogPaint, ClientAreaStaticsAndButtonsAreWhite)
{
    WithResizableDialog({}, [&](HWND hDlg) {
        // Erases and paints the dialog and its children at once; otherwise GetPixel could read a
        // surface not yet painted.
        RedrawWindow(hDlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const HDC windowDc = GetDC(hDlg);
        const SIZE client = ClientSize(hDlg);
        // This point, 3 pixels above the lower edge in the middle, must be free of controls for
        // the pixel to show the dialog's own background.
        EXPECT_EQ(GetPixel(windowDc, client.cx / 2, client.cy - 3), RGB(255, 255, 255));
        ReleaseDC(hDlg, windowDc);

        // A stock object has one handle for the whole process, so comparing handles is enough, and
        // it needs no deletion.
        const HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        const struct {
            UINT message;
            int child;
            bool whiteBrush;
            // The background mode after the message. A new device context starts as OPAQUE, so
            // that value means the dialog left it alone, as for its own background and for an edit
            // control.
            int mode;
        } cases[] = {
            {WM_CTLCOLORBTN, IDC_PLAIN_BUTTON, true, TRANSPARENT},
            {WM_CTLCOLORSTATIC, IDC_RADIO, true, TRANSPARENT},
            {WM_CTLCOLORDLG, 0, true, OPAQUE},
            {WM_CTLCOLOREDIT, IDC_STRETCH, false, OPAQUE},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.message);
            // A new context for each case, so the mode and text colour set by one message do not
            // reach the next.
            const HDC dc = CreateCompatibleDC(nullptr);
            // A new context already has black text. Starting from another colour makes the check
            // for buttons prove that black was actually set.
            SetTextColor(dc, RGB(1, 2, 3));
            const HWND child = c.child != 0 ? GetDlgItem(hDlg, c.child) : hDlg;
            const HBRUSH brush = reinterpret_cast<HBRUSH>(
                SendMessageW(hDlg, c.message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child)));
            EXPECT_EQ(brush == white, c.whiteBrush);
            EXPECT_EQ(GetBkMode(dc), c.mode);
            if (c.message == WM_CTLCOLORBTN) {
                EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
            }
            DeleteDC(dc);
        }
    });
}

// A dialog that writes its placement to the profile when it is destroyed.
class PlacementDialog : public CResizableDialog {
public:
    PlacementDialog() : CResizableDialog(IDD_RESIZE_TEST)
    {
        // Set in the constructor, before there is a window. The section and entry names are the
        // ones under which the test reads the placement back.
        m_bEnableSaveRestore = TRUE;
        m_strSection = L"Windows";
        m_strEntry = L"Resizable";
    }
};

TEST(ResizableDialogPlacement, WhenEnabledTheNormalRectangleShowCommandAndFlagsAreStoredOnDestroy)
{
    TempFolder folder;
    const std::wstring profile = folder / L"placement.ini";
    CWinApp app(L"Larkdeck");
    app.m_pszProfileName = profile.c_str();
    PlacementDialog dialog;
    RECT placed = {};
    ModalDialogRunner runner;
    runner.Run(dialog, [&](HWND hDlg) {
        SetWindowPos(hDlg, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Grow(hDlg, 30, 20);
        // Measured before EndDialog, while the window still exists; the entry in the profile is
        // written later, as the window is destroyed.
        GetWindowRect(hDlg, &placed);
        dialog.EndDialog(IDOK);
    });
    ASSERT_TRUE(runner.ScriptRan());
    wchar_t stored[128] = {};
    // An entry that is missing reads as the empty default, so a placement that was never stored
    // fails the comparison below.
    GetPrivateProfileStringW(L"Windows", L"Resizable", L"", stored, 128, profile.c_str());
    // Four edges, then the show command and the flags, separated by commas. 1 is SW_SHOWNORMAL, so
    // a dialog at (40, 50) that is 430 by 320 pixels is stored as 40,50,470,370,1,0.
    const std::wstring expected = std::to_wstring(placed.left) + L"," + std::to_wstring(placed.top) + L"," +
                                  std::to_wstring(placed.right) + L"," + std::to_wstring(placed.bottom) + L",1,0";
    EXPECT_EQ(std::wstring(stored), expected);
    // Confirms that the move took effect, so the stored rectangle is not simply the one the dialog
    // opened with.
    EXPECT_EQ(placed.left, 40);
}

TEST(ResizableDialogDrag, APressOnAFreeSpotStartsAMoveAsOnTheCaption)
{
    WithResizableDialog({}, [&](HWND hDlg) {
        // The point must be free of controls. The answer is looked for in the message queue, so
        // the dialog has to post the caption press and not send it.
        SendMessageW(hDlg, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 70));
        MSG posted = {};
        // Taken off the queue, so that no move loop starts.
        ASSERT_TRUE(PeekMessageW(&posted, hDlg, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
        // HTCAPTION makes Windows treat the press as one on the title bar, which is what lets the
        // user drag the dialog by its client area.
        EXPECT_EQ(posted.wParam, static_cast<WPARAM>(HTCAPTION));
        EXPECT_EQ(LOWORD(posted.lParam), 60);
        EXPECT_EQ(HIWORD(posted.lParam), 70);
    });
}

} // namespace
