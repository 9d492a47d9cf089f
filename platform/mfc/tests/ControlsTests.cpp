// The controls as windows run them: buttons, the slider's ranges and positions, and the
// tooltip's tools.

#include <gtest/gtest.h>

#include "afxwin.h"

namespace {

// Gives each test a fresh visible parent window. A fatal failure in SetUp keeps the test body from
// running.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, L"controls", WS_POPUP | WS_VISIBLE, 30, 30, 400, 200, nullptr,
                                      nullptr));
    }
    // As a fixture member it outlives the controls, which are locals of the test bodies.
    CWnd m_parent;
};

TEST_F(ControlsTest, CheckBoxReportsItsState)
{
    CButton box;
    // WS_CHILD isn't among the styles, yet GetDlgItem below has to find the box among the parent's
    // children, so Create must make it a child.
    ASSERT_TRUE(box.Create(L"Enabled", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(5, 5, 100, 25), &m_parent, 2000));
    EXPECT_EQ(box.GetCheck(), BST_UNCHECKED);
    box.SetCheck(BST_CHECKED);
    EXPECT_EQ(box.GetCheck(), BST_CHECKED);
    // An automatic check box toggles itself on a click, so checked turns to unchecked without a
    // handler in the parent.
    box.SendMessage(BM_CLICK);
    EXPECT_EQ(box.GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(box.GetDlgCtrlID(), 2000);
    // The lookup must give back the box object itself, not a temporary wrapper for the same
    // handle.
    EXPECT_EQ(m_parent.GetDlgItem(2000), &box);
}

TEST_F(ControlsTest, SliderKeepsWideRangesAndClampsPositions)
{
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_VISIBLE | WS_TABSTOP, CRect(5, 40, 205, 60), &m_parent, 2005));
    struct Case {
        int minimum, maximum, position, shown;
    };
    // The limits 65535 and -100000 don't fit a signed 16-bit value, so a range packed into two
    // such halves would fail here. Positions outside the range move to the nearer end: 75 in 0..59
    // shows 59, and 3 in 10..20 shows 10.
    const Case cases[] = {
        {0, 100, 100, 100}, {0, 65535, 32768, 32768}, {-100000, 100000, -99999, -99999}, {0, 59, 75, 59},
        {10, 20, 3, 10},
    };
    for (const Case& c : cases) {
        slider.SetRange(c.minimum, c.maximum, TRUE);
        slider.SetPos(c.position);
        int low = 0, high = 0;
        slider.GetRange(low, high);
        EXPECT_EQ(low, c.minimum);
        EXPECT_EQ(high, c.maximum);
        EXPECT_EQ(slider.GetRangeMin(), c.minimum);
        EXPECT_EQ(slider.GetRangeMax(), c.maximum);
        EXPECT_EQ(slider.GetPos(), c.shown) << c.minimum << ".." << c.maximum << " at " << c.position;
    }
}

TEST_F(ControlsTest, TooltipHoldsItsToolsTexts)
{
    CStatic link;
    ASSERT_TRUE(link.Create(L"http://example.org", WS_VISIBLE | SS_NOTIFY, CRect(5, 80, 205, 100), &m_parent, 1017));
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&link));
    // A pop-up's owner is the top-level window above the parent given.
    EXPECT_EQ(GetWindow(tip.m_hWnd, GW_OWNER), m_parent.m_hWnd);
    CRect area;
    link.GetClientRect(&area);
    // A tool with a rectangle is identified by its window together with an ID, here 1; the later
    // calls must pass the same pair.
    ASSERT_TRUE(tip.AddTool(&link, L"http://example.org", &area, 1));
    EXPECT_EQ(tip.GetToolCount(), 1);
    CString text;
    tip.GetText(text, &link, 1);
    EXPECT_EQ(text, L"http://example.org");

    tip.UpdateTipText(L"http://example.org/other", &link, 1);
    tip.GetText(text, &link, 1);
    EXPECT_EQ(text, L"http://example.org/other");

    // A tool that is the whole window is known by its handle in its parent.
    ASSERT_TRUE(tip.AddTool(&link, L"whole"));
    tip.GetText(text, &link);
    EXPECT_EQ(text, L"whole");
    // The whole-window tool was added beside tool 1 and didn't replace it, although both belong to
    // the same window.
    EXPECT_EQ(tip.GetToolCount(), 2);
}

} // namespace

namespace {

TEST(Menu, SystemMenuTakesAppendedItems)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"menu", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 100, nullptr,
                                nullptr));
    CMenu* menu = window.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    // Repeated calls must hand out the same wrapper object for the menu.
    EXPECT_EQ(window.GetSystemMenu(FALSE), menu);
    // The standard items are counted first, so the test doesn't depend on how many the system
    // supplies.
    const int before = menu->GetMenuItemCount();
    ASSERT_GT(before, 0);
    EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
    // Windows uses the low four bits of a system command internally, so an item's ID should leave
    // them clear, as 16 does.
    EXPECT_TRUE(menu->AppendMenu(MF_STRING, 16, L"About Larkdeck..."));
    EXPECT_EQ(menu->GetMenuItemCount(), before + 2);
    // Positions count from zero: the separator is at before and the text item at before + 1.
    EXPECT_EQ(menu->GetMenuItemID(before + 1), 16u);
    CString text;
    // The return value is the length of the text, 17 characters without the null.
    EXPECT_EQ(menu->GetMenuString(16, text, MF_BYCOMMAND), 17);
    EXPECT_EQ(text, L"About Larkdeck...");
}

} // namespace
