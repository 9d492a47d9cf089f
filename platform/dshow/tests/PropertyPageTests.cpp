// CBasePropertyPage as a property frame drives it: site, object, page information,
// activation, dirty state and apply.

#include <gtest/gtest.h>

#include <streams.h>

#include <vector>

#include "GraphTesting.h"
#include "KitServer.h"
#include "KitTestServerIds.h"
#include "TestUnknowns.h"

namespace {

// Takes a property page and a filter from the test server and drives the page through the calls a
// property frame makes. The page's state is read from outside: its dialog's caption changes on
// activation and on apply, the site records status changes, and reference counts show what the
// page holds. A page needs its site and object before it can be activated. Two tests release the
// page without the usual clean-up calls, to check that it then lets go of everything itself.
std::wstring WindowText(HWND hwnd)
{
    WCHAR text[64] = L"";
    GetWindowTextW(hwnd, text, 64);
    return text;
}

class PropertyPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Loaded());
        ASSERT_EQ(S_OK, m_server.Create(CLSID_KitTestPage, IID_IPropertyPage, reinterpret_cast<void**>(&m_pPage)));
        ASSERT_EQ(S_OK, m_server.Create(CLSID_KitTestFilter, IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter)));
    }
    void TearDown() override
    {
        // Tests that release the page themselves set the pointer to null, so it is not released
        // twice here.
        if (m_pPage != nullptr) {
            EXPECT_EQ(0u, m_pPage->Release());
        }
        if (m_pFilter != nullptr) {
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        // Nothing of the server is left alive.
        EXPECT_EQ(S_OK, m_server.CanUnloadNow());
    }

    // Declared before the server, so it is constructed first and destroyed last.
    ComApartment m_com;
    KitServer m_server;
    IPropertyPage* m_pPage = nullptr;
    IBaseFilter* m_pFilter = nullptr;
};

TEST_F(PropertyPageTest, PageInfoCarriesTitleAndDialogSize)
{
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, m_pPage->GetPageInfo(&info));
    EXPECT_STREQ(KIT_TEST_PAGE_TITLE, info.pszTitle);
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);
    EXPECT_GT(info.size.cx, info.size.cy); // 120 x 60 dialog units
    // The page allocated the title with the COM task allocator, and the caller has to free it.
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(E_POINTER, m_pPage->GetPageInfo(nullptr));
}

TEST_F(PropertyPageTest, ObjectsAreOfferedToTheDerivedPage)
{
    // The filter's class factory stands in as an object that exists but has no filter interface.
    IUnknown* pNotFilter = nullptr;
    ASSERT_EQ(S_OK, m_server.GetClassObject(CLSID_KitTestFilter, IID_IUnknown, reinterpret_cast<void**>(&pNotFilter)));
    ULONG filterRefs = RefCount(m_pFilter);

    EXPECT_EQ(E_NOINTERFACE, m_pPage->SetObjects(1, &pNotFilter));
    IUnknown* pFilterUnknown = m_pFilter;
    EXPECT_EQ(S_OK, m_pPage->SetObjects(1, &pFilterUnknown));
    // The page keeps exactly one reference to an object it accepts, and gives it up when
    // SetObjects is called with a count of zero.
    EXPECT_EQ(filterRefs + 1, RefCount(m_pFilter));
    // The page takes one object at a time and must refuse by the count alone, since the array
    // passed here has only one entry.
    EXPECT_EQ(E_UNEXPECTED, m_pPage->SetObjects(2, &pFilterUnknown));
    EXPECT_EQ(S_OK, m_pPage->SetObjects(0, nullptr));
    EXPECT_EQ(filterRefs, RefCount(m_pFilter));
    EXPECT_EQ(0u, pNotFilter->Release());
}

TEST_F(PropertyPageTest, ActivatedPageTurnsDirtyAndApplies)
{
    RecordingPageSite site;
    HWND parent = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    IUnknown* pFilterUnknown = m_pFilter;

    EXPECT_EQ(E_UNEXPECTED, m_pPage->Apply()); // no object, no site
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&site));
    // A site can't be replaced directly; it must first be cleared with null, as at the end of this
    // test.
    EXPECT_EQ(E_UNEXPECTED, m_pPage->SetPageSite(&site));
    ASSERT_EQ(S_OK, m_pPage->SetObjects(1, &pFilterUnknown));
    RECT rect{10, 10, 210, 110};
    ASSERT_EQ(S_OK, m_pPage->Activate(parent, &rect, FALSE));
    // The frame has no other child, so the first one is the page's dialog.
    HWND dialog = GetWindow(parent, GW_CHILD);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(L"activated", WindowText(dialog));
    // The style bit is tested because the parent is never shown, and IsWindowVisible would report
    // false for any child of it.
    EXPECT_TRUE(GetWindowLongW(dialog, GWL_STYLE) & WS_VISIBLE);
    RECT placed;
    GetWindowRect(dialog, &placed);
    // Activate places the dialog by the rectangle's edges: 210 - 10 = 200 wide and 110 - 10 = 100
    // high.
    EXPECT_EQ(200, placed.right - placed.left);
    EXPECT_EQ(100, placed.bottom - placed.top);

    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
    EXPECT_EQ(S_OK, m_pPage->Apply()); // nothing to apply
    // The unchanged caption shows that Apply on a clean page succeeds without reaching the derived
    // page's own apply step.
    EXPECT_EQ(L"activated", WindowText(dialog));
    // Any command makes the test page dirty, which must be reported to the site exactly once.
    SendMessageW(dialog, WM_COMMAND, 0, 0);
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    EXPECT_EQ(std::vector<DWORD>{PROPPAGESTATUS_DIRTY}, site.statusChanges);
    EXPECT_EQ(S_OK, m_pPage->Apply());
    EXPECT_EQ(L"applied", WindowText(dialog));
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());

    EXPECT_EQ(E_NOTIMPL, m_pPage->Help(nullptr));
    EXPECT_EQ(E_NOTIMPL, m_pPage->TranslateAccelerator(nullptr));
    EXPECT_EQ(S_OK, m_pPage->Show(SW_HIDE));
    EXPECT_FALSE(GetWindowLongW(dialog, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Deactivate());
    EXPECT_EQ(S_OK, m_pPage->SetObjects(0, nullptr));
    EXPECT_EQ(S_OK, m_pPage->SetPageSite(nullptr));
    // Only the site's own initial reference is left, so the page has returned all it took.
    EXPECT_EQ(1, site.refs);
    DestroyWindow(parent);
}

TEST_F(PropertyPageTest, ReleasingAConnectedPageLetsItsObjectAndSiteGo)
{
    RecordingPageSite site;
    IUnknown* pFilterUnknown = m_pFilter;
    ULONG filterRefs = RefCount(m_pFilter);
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&site));
    ASSERT_EQ(S_OK, m_pPage->SetObjects(1, &pFilterUnknown));
    // Neither the object nor the site is taken away first, so the final release alone has to
    // return both references.
    EXPECT_EQ(0u, m_pPage->Release());
    m_pPage = nullptr;
    EXPECT_EQ(filterRefs, RefCount(m_pFilter));
    EXPECT_EQ(1, site.refs);
}

TEST_F(PropertyPageTest, ReleasingAnActivePageTakesItsDialogWithIt)
{
    RecordingPageSite site;
    HWND parent = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    IUnknown* pFilterUnknown = m_pFilter;
    ULONG filterRefs = RefCount(m_pFilter);
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&site));
    ASSERT_EQ(S_OK, m_pPage->SetObjects(1, &pFilterUnknown));
    RECT rect{10, 10, 210, 110};
    ASSERT_EQ(S_OK, m_pPage->Activate(parent, &rect, FALSE));
    HWND dialog = GetWindow(parent, GW_CHILD);
    ASSERT_NE(nullptr, dialog);

    // Released without Deactivate, while the dialog still points to a live page. The window must
    // go too, or its procedure could later call into a deleted object.
    EXPECT_EQ(0u, m_pPage->Release());
    m_pPage = nullptr;
    // Messages that still reach the dialog find no page.
    SendMessageW(dialog, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    // This is the command that turns a live page dirty, so it would touch page state if the dialog
    // still had a page.
    SendMessageW(dialog, WM_COMMAND, 0, 0);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(filterRefs, RefCount(m_pFilter));
    EXPECT_EQ(1, site.refs);
    DestroyWindow(parent);
}

} // namespace
