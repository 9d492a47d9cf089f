// The mixer's property page: its creation, its connection to a filter, its life in a real
// property frame, and the resources it is built from.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <olectl.h>
#include <prsht.h>

#include <string>
#include <vector>

#include "CrellanIds.h"
#include "MixerGraph.h"
#include "TestUnknowns.h"

namespace {

// Drives the mixer's property page through its COM interfaces and reads its dialog and title
// straight from the library's resources. The fixture gives each of its tests a fresh page and a
// fresh mixer. A page is given its objects with SetObjects, then a site, then activated in a
// parent window; teardown runs the other way. The real frame test is modal, so a thread timer
// started beforehand inspects the frame, records what it saw in a global and closes it. The
// resource tests need neither COM nor a page.
class AudioMixingPropertiesPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The page owns windows, and OleCreatePropertyFrame runs a modal loop on this thread, so
        // the tests use a single-threaded apartment.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(CreateFromCrellan(CLSID_AudioMixingProperties, IID_IPropertyPage, &m_page), S_OK);
        ASSERT_EQ(CreateFromCrellan(CLSID_QuenbyAudioMixer, IID_IUnknown, &m_mixer), S_OK);
    }
    void TearDown() override
    {
        // Both pointers must be released before CoUninitialize; left to the members' destructors,
        // the releases would come after COM had shut down.
        m_page.Reset();
        m_mixer.Reset();
        CoUninitialize();
    }

    ComPtr<IPropertyPage> m_page;
    ComPtr<IUnknown> m_mixer;
};

TEST_F(AudioMixingPropertiesPage, PageInfoNamesTheTitleString)
{
    PROPPAGEINFO info = {};
    info.cb = sizeof(info);
    ASSERT_EQ(m_page->GetPageInfo(&info), S_OK);
    EXPECT_STREQ(info.pszTitle, L"Quenby Audio Mixing Filter Properties");
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);
    // GetPageInfo hands its strings to the caller, who frees them. CoTaskMemFree accepts null, so
    // a page that leaves the doc string or help file empty needs no check.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
}

TEST_F(AudioMixingPropertiesPage, ConnectsOnlyToObjectsWithASettingsStore)
{
    ComPtr<IBaseFilter> plainObject;
    // Attach takes over the reference that Create returns without adding another.
    plainObject.Attach(TestSink::Create(S_FALSE));
    IUnknown* objects[] = {plainObject.Get()};
    EXPECT_EQ(m_page->SetObjects(1, objects), E_NOINTERFACE);

    // One object is announced but its entry is null, which is a different case from the
    // disconnecting call with a count of 0 below.
    IUnknown* none[] = {nullptr};
    EXPECT_EQ(m_page->SetObjects(1, none), E_POINTER);

    // Only the difference from this baseline counts, since the fixture already holds a reference
    // of its own.
    const ULONG before = RefCount(m_mixer.Get());
    IUnknown* mixer[] = {m_mixer.Get()};
    ASSERT_EQ(m_page->SetObjects(1, mixer), S_OK);
    EXPECT_EQ(RefCount(m_mixer.Get()), before + 1) << "the page holds the settings store";
    ASSERT_EQ(m_page->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(RefCount(m_mixer.Get()), before) << "and lets it go on disconnecting";
}

// A control put on the page's dialog and what the user does to it.
struct ControlChange {
    const char* name;
    const wchar_t* className; // NULL: no control, the action goes to the dialog itself
    DWORD style;
    void (*act)(HWND target);
    // Whether the action should leave the page dirty and notify its site.
    bool changes;
};

TEST_F(AudioMixingPropertiesPage, TurnsDirtyOnlyWhenTheUserChangesAControl)
{
    const ControlChange cases[] = {
        {"mouse moves over the page", nullptr, 0,
         [](HWND dialog) {
             for (int i = 0; i < 100; ++i)
                 SendMessageW(dialog, WM_MOUSEMOVE, 0, MAKELPARAM(i, i));
         },
         false},
        {"text set by the page", L"EDIT", ES_AUTOHSCROLL,
         [](HWND edit) { SetWindowTextW(edit, L"0.5"); }, false},
        {"text typed", L"EDIT", ES_AUTOHSCROLL,
         [](HWND edit) { SendMessageW(edit, WM_CHAR, L'7', 0); }, true},
        {"check box clicked", L"BUTTON", BS_AUTOCHECKBOX,
         [](HWND box) { SendMessageW(box, BM_CLICK, 0, 0); }, true},
        {"slider moved", TRACKBAR_CLASSW, TBS_HORZ,
         [](HWND slider) {
             // The slider starts at the low end of 0 to 10, so one press of the right arrow has
             // room to move it and notify the dialog.
             SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 10));
             SendMessageW(slider, WM_KEYDOWN, VK_RIGHT, 0);
         },
         true},
    };
    IUnknown* mixer[] = {m_mixer.Get()};
    ASSERT_EQ(m_page->SetObjects(1, mixer), S_OK);
    // The parent is created without WS_VISIBLE, so nothing appears on screen while messages are
    // sent straight to the windows.
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    for (const ControlChange& c : cases) {
        // A new site for each case starts with no recorded status changes, so one case cannot
        // satisfy or spoil the next.
        RecordingPageSite site;
        ASSERT_EQ(m_page->SetPageSite(&site), S_OK);
        RECT area = {0, 0, 300, 200};
        ASSERT_EQ(m_page->Activate(parent, &area, FALSE), S_OK) << c.name;
        EXPECT_EQ(m_page->IsPageDirty(), S_FALSE) << c.name << ": activation changes nothing";
        EXPECT_EQ(site.statusChanges.size(), 0u) << c.name << ": status changes on activation";
        // The page's dialog is taken as the parent's first child, which relies on Deactivate
        // having removed the previous case's dialog.
        HWND dialog = GetWindow(parent, GW_CHILD);
        ASSERT_NE(dialog, nullptr) << c.name;
        HWND target = dialog;
        if (c.className != nullptr) {
            // For a child window the menu argument is the control's id; 1001 is what the dialog
            // receives in the control's notifications.
            target = CreateWindowExW(0, c.className, L"", WS_CHILD | WS_VISIBLE | c.style, 10, 10,
                                     150, 24, dialog, reinterpret_cast<HMENU>(1001), nullptr,
                                     nullptr);
            ASSERT_NE(target, nullptr) << c.name;
        }
        c.act(target);

        EXPECT_EQ(m_page->IsPageDirty(), c.changes ? S_OK : S_FALSE) << c.name;
        EXPECT_EQ(!site.statusChanges.empty(), c.changes)
            << c.name << ": " << site.statusChanges.size() << " status changes";
        for (DWORD flags : site.statusChanges)
            EXPECT_EQ(flags, static_cast<DWORD>(PROPPAGESTATUS_DIRTY)) << c.name;
        // Apply must clear the dirty state even in the cases that changed nothing.
        EXPECT_EQ(m_page->Apply(), S_OK) << c.name;
        EXPECT_EQ(m_page->IsPageDirty(), S_FALSE) << c.name << ": applied";
        EXPECT_EQ(m_page->Deactivate(), S_OK) << c.name;
        EXPECT_EQ(m_page->SetPageSite(nullptr), S_OK) << c.name;
        // The site lives on the stack, so the page must have given up its references before this
        // round ends.
        EXPECT_EQ(site.refs, 1) << c.name;
    }
    EXPECT_EQ(m_page->SetObjects(0, nullptr), S_OK);
    DestroyWindow(parent);
}

// What the frame looked like while it was up, seen from a timer on the frame's own thread.
struct FrameSighting {
    bool seen = false;
    bool pageShown = false;
    // Timer ticks that passed without a visible frame.
    int ticks = 0;
};
// A timer callback has no parameter for user data, so the result passes through this global.
FrameSighting g_sighting;

// Stops at the thread's first visible top-level window; if there is none, the caller's handle
// stays null.
BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM found)
{
    if (!IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

BOOL CALLBACK FindPageDialog(HWND child, LPARAM shown)
{
    // Sixteen characters hold the dialog class name with its terminator; a longer name is cut
    // short and cannot match.
    wchar_t className[16] = {};
    GetClassNameW(child, className, 16);
    // The page's dialog is a child dialog with no controls of its own.
    if (lstrcmpW(className, L"#32770") == 0 && IsWindowVisible(child) &&
        GetWindow(child, GW_CHILD) == nullptr)
        *reinterpret_cast<bool*>(shown) = true;
    // The enumeration goes on after a match, and later children never reset the flag.
    return TRUE;
}

void CALLBACK CloseFrame(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND frame = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindVisibleWindow, reinterpret_cast<LPARAM>(&frame));
    if (frame != nullptr) {
        g_sighting.seen = true;
        EnumChildWindows(frame, FindPageDialog, reinterpret_cast<LPARAM>(&g_sighting.pageShown));
        // The timer goes first so that no further tick can press Cancel again while the frame
        // closes.
        KillTimer(nullptr, timer);
        // Posted rather than sent, so this callback returns before the frame handles the button.
        PostMessageW(frame, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    } else if (++g_sighting.ticks > 50) {
        // Gives up on the 51st tick without a frame, about 5 seconds at 100 ms a tick; the quit
        // message ends the modal loop so the test fails instead of hanging.
        KillTimer(nullptr, timer);
        PostQuitMessage(1);
    }
}

TEST_F(AudioMixingPropertiesPage, ShowsInARealPropertyFrame)
{
    // The frame creates the page by class id: serve it from the library for this process,
    // without touching the registry.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CrellanClassObject(CLSID_AudioMixingProperties, IID_IClassFactory, &factory), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_AudioMixingProperties, factory.Get(),
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);

    // Cleared before the timer starts, so ticks and flags belong to this run.
    g_sighting = FrameSighting();
    // With no window the timer belongs to this thread, and the frame's own message loop dispatches
    // it to CloseFrame.
    ASSERT_NE(SetTimer(nullptr, 0, 100, CloseFrame), 0u);
    IUnknown* objects[] = {m_mixer.Get()};
    CLSID pages[] = {CLSID_AudioMixingProperties};
    // Blocks until the frame is closed, so everything CloseFrame needs is set up before this call.
    HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, L"Quenby Audio Mixer", 1, objects, 1,
                                        pages, LOCALE_USER_DEFAULT, 0, nullptr);
    CoRevokeClassObject(cookie);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(g_sighting.seen) << "the frame never showed";
    EXPECT_TRUE(g_sighting.pageShown) << "the page's dialog was not in the frame";
}

TEST(AudioMixingPropertiesResources, DialogTemplate)
{
    HRSRC found = FindResourceW(CrellanModule(), MAKEINTRESOURCEW(101), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    // The pointer refers to the resource inside the loaded module, so there is nothing to free.
    auto data = static_cast<const BYTE*>(LockResource(LoadResource(CrellanModule(), found)));
    ASSERT_NE(data, nullptr);
    // Offsets are in bytes from the start of the template, not in words.
    auto word = [&](std::size_t offset) { return *reinterpret_cast<const WORD*>(data + offset); };
    auto dword = [&](std::size_t offset) { return *reinterpret_cast<const DWORD*>(data + offset); };

    EXPECT_EQ(word(0), 1) << "extended template";
    EXPECT_EQ(word(2), 0xFFFF);
    EXPECT_EQ(dword(8), 0u) << "extended style";
    EXPECT_EQ(dword(12), static_cast<DWORD>(WS_CHILD | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS));
    // With no controls in the template, the dirty test has to create its own, and FindPageDialog
    // can tell this dialog by its lack of children.
    EXPECT_EQ(word(16), 0) << "controls";
    EXPECT_EQ(word(18), 0);
    EXPECT_EQ(word(20), 0);
    EXPECT_EQ(word(22), 179);
    EXPECT_EQ(word(24), 105);
    // Menu, class and caption take one zero word each when empty. Were any of them filled in, the
    // font fields from offset 32 on would move and these fixed offsets would misread them.
    EXPECT_EQ(word(26), 0) << "menu";
    EXPECT_EQ(word(28), 0) << "class";
    EXPECT_EQ(word(30), 0) << "caption";
    EXPECT_EQ(word(32), 8) << "point size";
    EXPECT_EQ(word(34), 400) << "weight";
    EXPECT_EQ(data[36], 0) << "italic";
    EXPECT_EQ(data[37], 1) << "character set";
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(data + 38), L"MS Shell Dlg");
}

TEST(AudioMixingPropertiesResources, TitleString)
{
    wchar_t title[128] = {};
    // LoadStringW returns the number of characters copied, so 0 means the string is absent.
    ASSERT_GT(LoadStringW(CrellanModule(), 102, title, 128), 0);
    EXPECT_STREQ(title, L"Quenby Audio Mixing Filter Properties");
}

} // namespace
