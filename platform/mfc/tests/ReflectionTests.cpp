// A parent hands its controls' notifications and colour requests to the controls first:
// WM_COMMAND notifications to ON_CONTROL_REFLECT, WM_NOTIFY to ON_NOTIFY_REFLECT, colour
// requests (WM_CTLCOLORxxx and MFC's WM_CTLCOLOR record) to ON_WM_CTLCOLOR_REFLECT through
// the parent's default OnCtlColor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afxwin.h"

namespace {

const UINT ID_REFLECTING = 101;
const UINT ID_PLAIN = 102;
const UINT ID_COLOURED = 103;
const UINT ID_NO_BRUSH = 104;
// Notification codes are unsigned in NMHDR, so this negative value is cast to UINT when the test
// fills the header.
const int NM_PROBE = -1234;

// The colours all differ, so a brush, a text colour or a pixel shows whether the child or the
// parent supplied it.
const COLORREF kChildText = RGB(200, 10, 20);
const COLORREF kChildBack = RGB(0, 160, 0);
const COLORREF kParentBack = RGB(0, 0, 160);

class ReflectingButton : public CButton {
public:
    int clicks = 0;

protected:
    afx_msg void OnReflectedClick() { ++clicks; }
    // Writes 77 where the parent's handler for the same code writes 88, so the result of WM_NOTIFY
    // names the handler that ran.
    afx_msg void OnReflectedNotify(NMHDR*, LRESULT* pResult) { *pResult = 77; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ReflectingButton, CButton)
    ON_CONTROL_REFLECT(BN_CLICKED, &ReflectingButton::OnReflectedClick)
    ON_NOTIFY_REFLECT(NM_PROBE, &ReflectingButton::OnReflectedNotify)
END_MESSAGE_MAP()

// A static that answers its own colour request, or (giveBrush false) declines to.
class ColouredStatic : public CStatic {
public:
    explicit ColouredStatic(bool giveBrush) : m_giveBrush(giveBrush), m_brush(kChildBack) {}
    int requests = 0;
    UINT lastType = 0;
    HBRUSH Brush() const { return static_cast<HBRUSH>(m_brush.m_hObject); }

protected:
    // The text colour is set on the DC before the brush is chosen, so it stays there even when the
    // brush is refused or later replaced by the parent. A null return means the child declines to
    // answer.
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor)
    {
        ++requests;
        lastType = nCtlColor;
        pDC->SetTextColor(kChildText);
        return m_giveBrush ? static_cast<HBRUSH>(m_brush) : nullptr;
    }
    DECLARE_MESSAGE_MAP()

private:
    bool m_giveBrush;
    CBrush m_brush;
};

BEGIN_MESSAGE_MAP(ColouredStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

enum class ColourMode { Default, OwnBrush, ChildFirstThenOwn };

// A parent with entries of its own for the click and the probe notification of both buttons. The
// entries for the reflecting button are there to show that they are not reached when the control
// takes the notification first.
class Parent : public CWnd {
public:
    Parent() : m_brush(kParentBack) {}

    ColourMode mode = ColourMode::Default;
    std::vector<std::string> clicks;
    // Keeps the HDC and not the CDC pointer, so a test can compare it after the handler has
    // returned without relying on the lifetime of the CDC object.
    struct ColourCall {
        CWnd* pWnd;
        HDC hDC;
        UINT type;
    };
    std::vector<ColourCall> colourCalls;
    HBRUSH ParentBrush() const { return static_cast<HBRUSH>(m_brush.m_hObject); }

    ReflectingButton reflecting;
    CButton plain;
    ColouredStatic coloured{true};
    ColouredStatic noBrush{false};

    // Returns void because ASSERT_TRUE leaves the function without a value. The parent has to be
    // created first, as each control needs its window as parent.
    void CreateAll()
    {
        ASSERT_TRUE(CreateEx(0, nullptr, L"parent", WS_POPUP | WS_VISIBLE, 10, 10, 320, 200, nullptr, nullptr));
        ASSERT_TRUE(reflecting.Create(L"Reflecting", WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 105, 35), this,
                                      ID_REFLECTING));
        ASSERT_TRUE(plain.Create(L"Plain", WS_VISIBLE | BS_PUSHBUTTON, CRect(110, 5, 210, 35), this, ID_PLAIN));
        ASSERT_TRUE(coloured.Create(L"x", WS_VISIBLE | SS_LEFT, CRect(5, 50, 205, 90), this, ID_COLOURED));
        ASSERT_TRUE(noBrush.Create(L"y", WS_VISIBLE | SS_LEFT, CRect(5, 100, 205, 140), this, ID_NO_BRUSH));
    }

protected:
    afx_msg void OnReflectingClicked() { clicks.push_back("parent saw reflecting"); }
    afx_msg void OnPlainClicked() { clicks.push_back("parent saw plain"); }
    afx_msg void OnProbeNotify(NMHDR*, LRESULT* pResult) { *pResult = 88; }
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
    {
        // Recorded ahead of the switch, so each request is listed whichever mode answers it.
        colourCalls.push_back({pWnd, pDC->m_hDC, nCtlColor});
        switch (mode) {
        case ColourMode::Default:
            // The base implementation offers the request to the control and returns the control's
            // brush if it gives one.
            return CWnd::OnCtlColor(pDC, pWnd, nCtlColor);
        case ColourMode::OwnBrush:
            // Skipping the base implementation means the control is never asked, so neither its
            // brush nor its text colour takes effect.
            return ParentBrush();
        case ColourMode::ChildFirstThenOwn:
            // Called for its effect on the DC: the child sets its text colour, and the brush it
            // returns is dropped in favour of the parent's.
            CWnd::OnCtlColor(pDC, pWnd, nCtlColor);
            return ParentBrush();
        }
        // Reached only by a value outside the enumerators, since each case above returns.
        return nullptr;
    }
    DECLARE_MESSAGE_MAP()

private:
    CBrush m_brush;
};

BEGIN_MESSAGE_MAP(Parent, CWnd)
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(ID_REFLECTING, &Parent::OnReflectingClicked)
    ON_BN_CLICKED(ID_PLAIN, &Parent::OnPlainClicked)
    ON_NOTIFY(NM_PROBE, ID_REFLECTING, &Parent::OnProbeNotify)
    ON_NOTIFY(NM_PROBE, ID_PLAIN, &Parent::OnProbeNotify)
END_MESSAGE_MAP()

// Asks the parent for a static's colours as the static does when it paints.
struct ColourAnswer {
    HBRUSH brush;
    COLORREF text;
};

// Sends the request straight to the parent, so a test can examine the answer without any painting.
// Handlers change the text colour on the DC itself, so it is read back from the same DC after the
// call.
ColourAnswer AskColours(Parent& parent, CWnd& control)
{
    CClientDC dc(&control);
    // A marker that is none of the test colours: if no handler sets a text colour, it cannot be
    // mistaken for the child's.
    dc.SetTextColor(RGB(1, 2, 3));
    const LRESULT brush = parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC),
                                             reinterpret_cast<LPARAM>(control.m_hWnd));
    return {reinterpret_cast<HBRUSH>(brush), dc.GetTextColor()};
}

TEST(Reflection, ClickNotificationGoesToTheReflectingControlOnly)
{
    Parent parent;
    parent.CreateAll();
    // BM_CLICK makes the button act as if pressed, and the button then sends BN_CLICKED to its
    // parent in WM_COMMAND; the reflection starts there.
    parent.reflecting.SendMessage(BM_CLICK);
    EXPECT_EQ(parent.reflecting.clicks, 1);
    EXPECT_TRUE(parent.clicks.empty());

    parent.plain.SendMessage(BM_CLICK);
    EXPECT_EQ(parent.clicks, (std::vector<std::string>{"parent saw plain"}));
    EXPECT_EQ(parent.reflecting.clicks, 1);
}

TEST(Reflection, NotificationGoesToTheReflectingControlElseToTheParentsEntry)
{
    Parent parent;
    parent.CreateAll();
    struct Case {
        CWnd* from;
        UINT id;
        LRESULT result;
    };
    // Both controls send the same code to the same parent. The first has a reflected handler and
    // gives 77; the plain button has none, so the parent's ON_NOTIFY entry answers 88.
    for (const Case& c : {Case{&parent.reflecting, ID_REFLECTING, 77}, Case{&parent.plain, ID_PLAIN, 88}}) {
        NMHDR header = {c.from->m_hWnd, c.id, static_cast<UINT>(NM_PROBE)};
        EXPECT_EQ(parent.SendMessage(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&header)), c.result);
    }
}

TEST(Reflection, ColourRequestsByWhoAnswers)
{
    struct Case {
        const char* name;
        ColourMode mode;
        bool parentBrush;     // else the child's
        bool childAsked;
        bool childTextColour; // the DC keeps the child's text colour
    };
    const Case cases[] = {
        {"parent's default lets the child answer", ColourMode::Default, false, true, true},
        {"parent's own handler wins", ColourMode::OwnBrush, true, false, false},
        {"child first, then the parent's brush", ColourMode::ChildFirstThenOwn, true, true, true},
    };
    for (const Case& c : cases) {
        // A new parent for each case starts the child's request count at zero.
        Parent parent;
        parent.CreateAll();
        parent.mode = c.mode;
        const ColourAnswer answer = AskColours(parent, parent.coloured);
        // In the third case the child is asked once and leaves its text colour on the DC, yet the
        // brush is the parent's.
        EXPECT_EQ(answer.brush, c.parentBrush ? parent.ParentBrush() : parent.coloured.Brush()) << c.name;
        EXPECT_EQ(parent.coloured.requests, c.childAsked ? 1 : 0) << c.name;
        EXPECT_EQ(answer.text == kChildText, c.childTextColour) << c.name;
        if (c.childAsked) {
            EXPECT_EQ(parent.coloured.lastType, static_cast<UINT>(CTLCOLOR_STATIC)) << c.name;
        }
    }
}

TEST(Reflection, ChildDecliningToAnswerGetsTheDefaultColours)
{
    Parent parent;
    parent.CreateAll();
    const ColourAnswer answer = AskColours(parent, parent.noBrush);
    // The child was asked and returned null, so the brush below must come from default processing.
    // It has to be a real GDI brush and not the parent's, which is unused in Default mode.
    EXPECT_EQ(parent.noBrush.requests, 1);
    ASSERT_NE(answer.brush, nullptr);
    EXPECT_NE(answer.brush, parent.ParentBrush());
    EXPECT_EQ(::GetObjectType(answer.brush), static_cast<DWORD>(OBJ_BRUSH));
}

TEST(Reflection, PaintedStaticUsesTheBrushItsReflectedHandlerGave)
{
    Parent parent;
    parent.CreateAll();
    // RDW_UPDATENOW makes the control paint before the call returns, so its pixels can be read
    // straight afterwards.
    parent.coloured.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // A lower bound, because the control is visible from creation and may already have asked for
    // its colours in an earlier paint.
    EXPECT_GE(parent.coloured.requests, 1);
    CRect client;
    // The control is 200 by 40 without a border, so the pixel read below is (197, 37), in the
    // corner opposite the text.
    parent.coloured.GetClientRect(&client);
    CClientDC dc(&parent.coloured);
    // Far from the one-letter text: background only.
    EXPECT_EQ(::GetPixel(dc.m_hDC, client.right - 3, client.bottom - 3), kChildBack);
}

TEST(Reflection, ColourRecordSentToWindowProcReachesOnCtlColor)
{
    Parent parent;
    parent.CreateAll();
    parent.mode = ColourMode::OwnBrush;
    CClientDC dc(&parent.plain);
    // The record packs the control's window, the DC and the control type into one structure passed
    // by pointer. It is handed directly to WindowProc and only has to live for that call.
    AFX_CTLCOLOR record = {parent.plain.m_hWnd, dc.m_hDC, CTLCOLOR_BTN};
    const LRESULT brush = parent.WindowProc(WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&record));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), parent.ParentBrush());
    ASSERT_EQ(parent.colourCalls.size(), 1u);
    // The window handle in the record must arrive as the existing CButton object, not as a
    // temporary one for the same handle.
    EXPECT_EQ(parent.colourCalls[0].pWnd, &parent.plain);
    EXPECT_EQ(parent.colourCalls[0].hDC, dc.m_hDC);
    EXPECT_EQ(parent.colourCalls[0].type, static_cast<UINT>(CTLCOLOR_BTN));
}

TEST(Reflection, ColourRecordIsReflectedToTheControlLikeTheRealRequest)
{
    Parent parent;
    parent.CreateAll();
    CClientDC dc(&parent.coloured);
    AFX_CTLCOLOR record = {parent.coloured.m_hWnd, dc.m_hDC, CTLCOLOR_STATIC};
    // The mode is still Default, so the parent's OnCtlColor passes the record's request on to the
    // control, and both the brush and the text colour come from the child.
    const LRESULT brush = parent.WindowProc(WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&record));
    EXPECT_EQ(parent.coloured.requests, 1);
    EXPECT_EQ(dc.GetTextColor(), kChildText);
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), parent.coloured.Brush());
}

} // namespace
