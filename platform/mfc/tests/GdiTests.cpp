// GDI wrappers: objects attached to handles, temporaries by kind, selecting into a device
// context, and the painting helpers.

#include <gtest/gtest.h>

#include <functional>

#include "GuiObjectCount.h"
#include "afxwin.h"

namespace {

TEST(Gdi, FontAttachedToTheStockGuiFontReadsItsLogFont)
{
    CFont font;
    ASSERT_TRUE(font.Attach(GetStockObject(DEFAULT_GUI_FONT)));
    LOGFONTW expected = {};
    // Reads the same font directly from the system, so the wrapper is compared with values it had
    // no part in.
    ASSERT_GT(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(expected), &expected), 0);
    LOGFONTW got = {};
    EXPECT_EQ(font.GetLogFont(&got), static_cast<int>(sizeof(LOGFONTW)));
    EXPECT_EQ(got.lfHeight, expected.lfHeight);
    EXPECT_STREQ(got.lfFaceName, expected.lfFaceName);
    // Looking up the handle must lead to the attached object, not to a new temporary.
    EXPECT_EQ(CGdiObject::FromHandle(GetStockObject(DEFAULT_GUI_FONT)), &font);
}

TEST(Gdi, SeveralFontsMayAttachTheSameStockFont)
{
    const HGDIOBJ stock = GetStockObject(DEFAULT_GUI_FONT);
    CFont window;
    ASSERT_TRUE(window.Attach(stock));
    {
        CFont panel;
        EXPECT_TRUE(panel.Attach(stock));
        EXPECT_EQ(panel.m_hObject, stock);
        // While two objects hold the same handle, the lookup gives the one attached last.
        EXPECT_EQ(CFont::FromHandle(static_cast<HFONT>(stock)), &panel);
    }
    // The end of panel must not take the handle away from window, which still reads the font
    // below.
    EXPECT_EQ(window.m_hObject, stock);
    LOGFONTW logFont = {};
    EXPECT_EQ(window.GetLogFont(&logFont), static_cast<int>(sizeof(LOGFONTW)));
    // An object that already holds a handle refuses another one.
    EXPECT_FALSE(window.Attach(GetStockObject(SYSTEM_FONT)));
}

TEST(Gdi, TemporariesHaveTheClassOfTheirObject)
{
    CBrush brush(RGB(1, 2, 3));
    CGdiObject* font = CGdiObject::FromHandle(GetStockObject(SYSTEM_FONT));
    CGdiObject* pen = CGdiObject::FromHandle(GetStockObject(BLACK_PEN));
    // The temporary gets the class matching the kind of its handle: a font becomes a CFont, while
    // the pen must not.
    EXPECT_TRUE(font->IsKindOf(RUNTIME_CLASS(CFont)));
    EXPECT_FALSE(pen->IsKindOf(RUNTIME_CLASS(CFont)));
    // A second lookup of the same handle gives back the same temporary.
    EXPECT_EQ(CGdiObject::FromHandle(GetStockObject(SYSTEM_FONT)), font);
    EXPECT_EQ(CBrush::FromHandle(brush), &brush);
    EXPECT_EQ(CGdiObject::FromHandle(nullptr), nullptr);
}

TEST(Gdi, ObjectDeletesItsHandleUnlessDetached)
{
    HGDIOBJ kept = nullptr;
    HGDIOBJ deleted = nullptr;
    {
        CBrush keep(RGB(9, 9, 9));
        CBrush drop(RGB(8, 8, 8));
        // Detach passes ownership to the test, which deletes the brush at the end; the other line
        // copies the handle and leaves drop the owner.
        kept = keep.Detach();
        deleted = drop.m_hObject;
    }
    EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_BRUSH));
    // GetObjectType returns 0 for a handle that no longer names an object, so the brush was
    // deleted with its wrapper.
    EXPECT_EQ(GetObjectType(deleted), 0u);
    DeleteObject(kept);
}

TEST(Gdi, CreatingOnAnObjectThatHoldsAHandleKeepsItAndMakesNone)
{
    LOGFONTW logFont = {};
    logFont.lfHeight = -12;
    wcscpy(logFont.lfFaceName, L"Tahoma");
    CFont font;
    CBrush brush;
    // The reference names the same object that create works on, so the handle can be checked after
    // each call.
    struct Case {
        const char* name;
        CGdiObject& object;
        std::function<BOOL()> create;
    };
    const Case cases[] = {
        {"font", font, [&] { return font.CreateFontIndirect(&logFont); }},
        {"brush", brush, [&] { return brush.CreateSolidBrush(RGB(10, 20, 30)); }},
    };
    for (const Case& c : cases) {
        const DWORD before = GuiObjectCount::Now().gdi;
        ASSERT_TRUE(c.create()) << c.name;
        const HGDIOBJ first = c.object.m_hObject;
        EXPECT_FALSE(c.create()) << c.name;
        EXPECT_EQ(c.object.m_hObject, first) << c.name;
        EXPECT_EQ(CGdiObject::FromHandle(first), &c.object) << c.name;
        // Two calls may add one GDI object between them. A count of before + 2 would mean that the
        // refused call had made a handle and left it behind.
        EXPECT_EQ(GuiObjectCount::Now().gdi, before + 1) << c.name;
    }
}

TEST(Gdi, SelectingGivesBackThePreviousObjectAndPaintsWithIt)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"paint", WS_POPUP | WS_VISIBLE, 20, 20, 120, 60, nullptr, nullptr));
    window.UpdateWindow();
    CClientDC dc(&window);
    CFont font;
    LOGFONTW logFont = {};
    // A negative height asks for a character height, here 40 units, to be clearly larger than the
    // font selected before.
    logFont.lfHeight = -40;
    wcscpy(logFont.lfFaceName, L"Tahoma");
    ASSERT_TRUE(font.CreateFontIndirect(&logFont));

    CFont* previous = dc.SelectObject(&font);
    ASSERT_NE(previous, nullptr);
    EXPECT_TRUE(previous->IsKindOf(RUNTIME_CLASS(CFont)));
    const CSize big = dc.GetTextExtent(CString(L"Wide"));
    // Puts the old font back before font goes out of scope. Locals are destroyed in reverse order,
    // so font ends before dc and must not still be selected then.
    EXPECT_EQ(dc.SelectObject(previous), &font);
    const CSize small = dc.GetTextExtent(L"Wide", 4);
    EXPECT_GT(big.cy, small.cy);
    EXPECT_GT(big.cx, small.cx);

    dc.FillSolidRect(CRect(0, 0, 30, 30), RGB(10, 200, 30));
    EXPECT_EQ(GetPixel(dc.m_hDC, 15, 15), RGB(10, 200, 30));
    // FillSolidRect paints with the background colour and leaves it set in the device context.
    EXPECT_EQ(dc.GetBkColor(), RGB(10, 200, 30));
}

} // namespace

namespace {

// Paints its whole client area in one colour through CPaintDC.
class PaintedWindow : public CWnd {
public:
    int paints = 0;

protected:
    afx_msg void OnPaint()
    {
        // The constructor begins painting and the destructor ends it, which marks the window as up
        // to date. Without that, Windows would go on asking for a repaint.
        CPaintDC dc(this);
        ++paints;
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, RGB(250, 120, 0));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaintedWindow, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(Gdi, PaintDcPaintsAndValidatesTheUpdateRegion)
{
    PaintedWindow window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"painted", WS_POPUP | WS_VISIBLE, 50, 50, 80, 40, nullptr, nullptr));
    window.Invalidate();
    // Sends WM_PAINT straight to the window, so the test needs no message loop.
    window.UpdateWindow();
    // Showing the window may already have painted it once, so the exact number isn't fixed.
    EXPECT_GE(window.paints, 1);
    EXPECT_FALSE(GetUpdateRect(window.m_hWnd, nullptr, FALSE));
    CClientDC dc(&window);
    EXPECT_EQ(GetPixel(dc.m_hDC, 40, 20), RGB(250, 120, 0));
    // The last pixel of the 80 by 40 window; with no border or caption, the client area covers all
    // of it.
    EXPECT_EQ(GetPixel(dc.m_hDC, 79, 39), RGB(250, 120, 0));
}

} // namespace
