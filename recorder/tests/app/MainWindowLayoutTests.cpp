// Where the main window puts its controls, how keys and the mouse act on it, and its system
// menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "MainWindowSession.h"
#include "MessageBoxRecorder.h"
#include <commctrl.h>

#include "CxGroupBox.h"
#include "ScriptedMixer.h"

namespace {

// The label has no id of its own: a static created without one gets 0xFFFF.
const int kLabelId = 0xFFFF;

struct Place {
    int id;
    RECT rect;
};

// Client pixels of every control before any device panel exists.
const Place kPlaces[] = {
    {IDC_PLAY_PROGRESS, {1, 5, 444, 25}},
    {IDC_RECORD, {40, 25, 120, 55}},
    {IDC_STOP_RECORD, {122, 25, 202, 55}},
    {IDC_PLAY, {262, 25, 342, 55}},
    {IDC_STOP_PLAY, {344, 25, 424, 55}},
    {kLabelId, {1, 63, 51, 83}},
    {IDC_SAVE_PATH, {56, 60, 356, 83}},
    {IDC_BROWSE, {361, 60, 391, 83}},
    {IDC_GOTO_FOLDER, {396, 60, 436, 83}},
};

int OuterHeight(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect.bottom - rect.top;
}

void ExpectPlaces(const MainWindowSession& window, int offset)
{
    for (const Place& place : kPlaces) {
        SCOPED_TRACE("control " + std::to_string(place.id));
        const RECT actual = window.ClientRect(place.id);
        EXPECT_EQ(actual.left, place.rect.left);
        EXPECT_EQ(actual.top, place.rect.top + offset);
        EXPECT_EQ(actual.right, place.rect.right);
        EXPECT_EQ(actual.bottom, place.rect.bottom + offset);
    }
}

int FocusId(MainWindowSession& window)
{
    return window.OnUi([] { return GetDlgCtrlID(GetFocus()); });
}

// Posts a key press to the control with the focus, as the keyboard would deliver it.
void PressKey(MainWindowSession& window, WPARAM key)
{
    window.OnUi([key] { PostMessageW(GetFocus(), WM_KEYDOWN, key, 1); });
}

// Presses Tab and waits for the focus to reach expectedId (keys are handled in order, so the
// keys pressed before it have been handled too).
bool TabTo(MainWindowSession& window, int expectedId)
{
    PressKey(window, VK_TAB);
    return window.WaitOnUi([expectedId] { return GetDlgCtrlID(GetFocus()) == expectedId; }, 5000);
}

void SetShiftDown(MainWindowSession& window, bool down)
{
    window.OnUi([down] {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = keys[VK_LSHIFT] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    });
}

void SendMouse(DWORD flags, POINT screen)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(screen.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(screen.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(input));
}

// Moves the pointer and waits until the system has it there, so that a press goes where it
// is meant to (the display may still report an older position for a moment).
bool MovePointer(POINT screen)
{
    const DWORD start = GetTickCount();
    do {
        SendMouse(MOUSEEVENTF_MOVE, screen);
        Sleep(20);
        POINT now = {};
        GetCursorPos(&now);
        if (now.x == screen.x && now.y == screen.y)
            return true;
    } while (GetTickCount() - start < 3000);
    return false;
}

POINT ClientToScreenPoint(HWND window, int x, int y)
{
    POINT point = {x, y};
    ClientToScreen(window, &point);
    return point;
}

bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs = 5000)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

// One recording device per entry, "Scripted k", with that many microphone lines.
void ScriptMicrophones(ScriptedMixer& mixer, const std::vector<int>& lineCounts)
{
    for (size_t k = 0; k < lineCounts.size(); ++k) {
        ScriptedWaveIn waveIn;
        waveIn.name = L"Scripted " + std::to_wstring(k);
        waveIn.mixerId = static_cast<int>(k);
        mixer.waveIns.push_back(waveIn);
        ScriptedMixerDevice device;
        for (int line = 0; line < lineCounts[k]; ++line)
            device.sources.push_back(ScriptedSource(static_cast<DWORD>(line + 1), MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                                                    L"Mic " + std::to_wstring(line)));
        mixer.mixers.push_back(device);
    }
}

// The main window's children with this id, top to bottom, in client coordinates.
std::vector<RECT> ChildRects(HWND window, int id, DWORD requiredStyle = 0)
{
    struct Search {
        HWND parent;
        int id;
        DWORD style;
        std::vector<RECT> rects;
    } search = {window, id, requiredStyle, {}};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM param) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (GetParent(child) != s->parent || GetDlgCtrlID(child) != s->id ||
                (static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)) & s->style) != s->style)
                return TRUE;
            RECT rect = {};
            GetWindowRect(child, &rect);
            MapWindowPoints(nullptr, s->parent, reinterpret_cast<POINT*>(&rect), 2);
            s->rects.push_back(rect);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    std::sort(search.rects.begin(), search.rects.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
    return search.rects;
}

// The last WM_SYSCOMMAND the window was sent, as its UI thread's hook saw it.
struct SysCommandLog {
    std::atomic<WPARAM> last{0};
    void clear() { last = 0; }
    WPARAM load() const { return last.load(); }
};
SysCommandLog g_sysCommands;

LRESULT CALLBACK RecordSysCommand(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_SYSCOMMAND)
        g_sysCommands.last = sent->wParam;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

TEST(MainWindowLayout, ControlsSitAtTheirPixelsAndTheWindowIs123High)
{
    MessageBoxRecorder boxes;
    ScriptedMixer noDevices;
    MainWindowSession window;
    // Before the panels' timer and after it built no panel: the same places.
    ExpectPlaces(window, 0);
    EXPECT_EQ(OuterHeight(window.Window()), 123);
    ASSERT_TRUE(window.WaitReady());
    ExpectPlaces(window, 0);
    EXPECT_EQ(OuterHeight(window.Window()), 123);
    EXPECT_EQ(window.Text(window.Control(kLabelId)), L"保存到:");
    EXPECT_EQ(window.Text(window.Control(IDC_BROWSE)), L"...");
    EXPECT_EQ(window.Text(window.Control(IDC_GOTO_FOLDER)), L"转到");
    EXPECT_EQ(FocusId(window), IDC_RECORD);
    EXPECT_TRUE(IsWindowEnabled(window.Control(IDC_RECORD)));
    EXPECT_TRUE(boxes.Texts().empty());
}

// Timer 0 stacks one panel per device, 2 pixels apart, each as high as its lines need (50
// for one line, 70 for two, 95 for three), and moves every control down by the stack's
// height c; the window becomes c + 123 high.
TEST(MainWindowLayout, PanelsStackAboveTheControlsWhichMoveDownByTheirHeight)
{
    struct Case {
        std::vector<int> lineCounts;
        std::vector<int> frameHeights;
    };
    const Case cases[] = {{{}, {}}, {{1}, {50}}, {{1, 2, 3}, {50, 70, 95}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lineCounts.size()) + " panels");
        MessageBoxRecorder boxes;
        ScriptedMixer mixer;
        ScriptMicrophones(mixer, c.lineCounts);
        MainWindowSession window;
        ASSERT_TRUE(window.WaitReady());
        RECT client = {};
        GetClientRect(window.Window(), &client);

        const std::vector<RECT> frames = ChildRects(window.Window(), 0, BS_GROUPBOX);
        const std::vector<RECT> checks = ChildRects(window.Window(), IDC_DEVICE_ENABLE);
        ASSERT_EQ(frames.size(), c.frameHeights.size());
        ASSERT_EQ(checks.size(), c.frameHeights.size());
        int offset = 0;
        for (size_t k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE("panel " + std::to_string(k));
            EXPECT_EQ(frames[k].left, 1);
            EXPECT_EQ(frames[k].top, offset + 2);
            EXPECT_EQ(frames[k].right, client.right - 7);
            EXPECT_EQ(frames[k].bottom - frames[k].top, c.frameHeights[k]);
            // The panel's check box lies across the frame's top line.
            EXPECT_EQ(checks[k].left, 10);
            EXPECT_EQ(checks[k].top, frames[k].top - 2);
            offset += c.frameHeights[k] + 2;
        }
        ExpectPlaces(window, offset);
        EXPECT_EQ(OuterHeight(window.Window()), offset + 123);
        EXPECT_TRUE(IsWindowEnabled(window.Control(IDC_RECORD)));
        EXPECT_EQ(FocusId(window), IDC_RECORD);
        EXPECT_TRUE(boxes.Texts().empty());
    }
}

TEST(MainWindowKeyboard, TabAndShiftTabMoveForwardEnterAndEscDoNothing)
{
    MessageBoxRecorder boxes;
    ScriptedMixer noDevices;
    MainWindowSession window;
    ASSERT_TRUE(window.WaitReady());
    ASSERT_EQ(FocusId(window), IDC_RECORD);
    // The enabled tab stops in creation order; both Stop buttons are disabled in word 0.
    EXPECT_TRUE(TabTo(window, IDC_PLAY));
    EXPECT_TRUE(TabTo(window, IDC_SAVE_PATH));
    SetShiftDown(window, true);
    EXPECT_TRUE(TabTo(window, IDC_BROWSE));
    EXPECT_TRUE(TabTo(window, IDC_GOTO_FOLDER));
    SetShiftDown(window, false);
    EXPECT_TRUE(TabTo(window, IDC_PLAY_PROGRESS));
    EXPECT_TRUE(TabTo(window, IDC_RECORD));

    // With the dialog's keyboard interface Enter would press the default button (Record)
    // and Esc would close the window.
    const std::wstring title = window.Title();
    PressKey(window, VK_RETURN);
    EXPECT_TRUE(TabTo(window, IDC_PLAY));
    PressKey(window, VK_ESCAPE);
    EXPECT_TRUE(TabTo(window, IDC_SAVE_PATH));
    PressKey(window, VK_RETURN);
    PressKey(window, VK_ESCAPE);
    EXPECT_TRUE(TabTo(window, IDC_BROWSE));
    EXPECT_TRUE(IsWindowVisible(window.Window()));
    EXPECT_EQ(window.OnUi([&] { return window.Dialog().m_state; }), 0);
    EXPECT_EQ(window.Title(), title);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST(MainWindowSystemMenu, HoldsTheAboutItemAfterASeparator)
{
    MessageBoxRecorder boxes;
    MainWindowSession window;
    const HMENU menu = GetSystemMenu(window.Window(), FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
    wchar_t text[64] = {};
    GetMenuStringW(menu, count - 1, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"关于 Larkdeck...");
    MENUITEMINFOW separator = {};
    separator.cbSize = sizeof(separator);
    separator.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(menu, count - 2, TRUE, &separator));
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
}

// With the real mouse: the program's cursor shows over the window and its buttons, a press
// on a control is the control's, and a press on a free spot of the client area drags the
// window along.
TEST(MainWindowMouse, ShowsItsCursorAndDragsFromAFreeSpot)
{
    MessageBoxRecorder boxes;
    ScriptedMixer noDevices;
    MainWindowSession window;
    ASSERT_TRUE(window.WaitReady());
    const HWND hwnd = window.Window();
    window.OnUi([hwnd] { SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); });
    const HCURSOR programCursor = window.OnUi([&] { return window.Dialog().m_hCursor; });
    ASSERT_NE(programCursor, nullptr);

    ASSERT_TRUE(MovePointer(ClientToScreenPoint(hwnd, 300, 40))); // over the Play button
    EXPECT_TRUE(WaitFor([&] {
        CURSORINFO info = {};
        info.cbSize = sizeof(info);
        return GetCursorInfo(&info) && info.hCursor == programCursor;
    }));

    // A press on a control is the control's: no drag.
    const DWORD uiThread = GetWindowThreadProcessId(hwnd, nullptr);
    g_sysCommands.clear();
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &RecordSysCommand, nullptr, uiThread);
    const POINT onBrowse = ClientToScreenPoint(hwnd, 370, 70);
    ASSERT_TRUE(MovePointer(onBrowse));
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN, onBrowse);
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP, onBrowse);
    // The browse dialog that click opens is cancelled.
    const DWORD waitStart = GetTickCount();
    HWND fileDialog = nullptr;
    while (!fileDialog && GetTickCount() - waitStart < 15000) {
        Sleep(50);
        EnumThreadWindows(uiThread, [](HWND w, LPARAM found) CALLBACK -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(w, name, 16);
            if (wcscmp(name, L"#32770") == 0 && IsWindowVisible(w) && GetWindow(w, GW_OWNER)) {
                *reinterpret_cast<HWND*>(found) = w;
                return FALSE;
            }
            return TRUE;
        }, reinterpret_cast<LPARAM>(&fileDialog));
    }
    ASSERT_NE(fileDialog, nullptr);
    PostMessageW(fileDialog, WM_COMMAND, IDCANCEL, 0);
    window.OnUi([] {});
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(g_sysCommands.load(), 0u);

    // The press on a free spot asks the system for a drag (SC_MOVE with HTCAPTION), and the
    // window follows the pointer until the button is released.
    g_sysCommands.clear();
    hook = SetWindowsHookExW(WH_CALLWNDPROC, &RecordSysCommand, nullptr, uiThread);
    RECT before = {};
    GetWindowRect(hwnd, &before);
    // Left of the Record button, between the slider and the label: no control there.
    const POINT start = ClientToScreenPoint(hwnd, 20, 40);
    ASSERT_TRUE(MovePointer(start));
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN, start);
    EXPECT_TRUE(WaitFor([] { return g_sysCommands.load() == 0xF012; }));
    const int dx = 60, dy = 45;
    for (int step = 1; step <= 5; ++step) {
        Sleep(30);
        SendMouse(MOUSEEVENTF_MOVE, {start.x + dx * step / 5, start.y + dy * step / 5});
    }
    const bool moved = WaitFor([&] {
        RECT now = {};
        GetWindowRect(hwnd, &now);
        return now.left == before.left + dx && now.top == before.top + dy;
    });
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP, {start.x + dx, start.y + dy});
    UnhookWindowsHookEx(hook);
    EXPECT_TRUE(moved);
    RECT after = {};
    GetWindowRect(hwnd, &after);
    EXPECT_EQ(after.left - before.left, dx);
    EXPECT_EQ(after.top - before.top, dy);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_TRUE(boxes.Texts().empty());
}

// A moved level slider sets its own device's level through the panel's controller; a
// device without a level control is left alone, and either way the window takes the message.
TEST(MainWindowLevelSliders, SetTheLevelOfTheirOwnDeviceOnly)
{
    MessageBoxRecorder boxes;
    ScriptedMixer mixer;
    ScriptMicrophones(mixer, {1, 1});
    mixer.mixers[0].sources[0].volume = {1000};
    mixer.mixers[1].sources[0].hasVolume = false;
    MainWindowSession window;
    ASSERT_TRUE(window.WaitReady());
    const std::vector<HWND> sliders = window.OnUi([&] {
        std::vector<HWND> found;
        for (CxGroupBox* panel : window.Dialog().m_groupBoxes)
            found.push_back(panel->levelSlider.m_hWnd);
        return found;
    });
    ASSERT_EQ(sliders.size(), 2u);
    // Through the mixer the slider runs over the control's raw range, at its raw level.
    EXPECT_EQ(SendMessageW(sliders[0], TBM_GETRANGEMAX, 0, 0), 65535);
    EXPECT_EQ(SendMessageW(sliders[0], TBM_GETPOS, 0, 0), 1000);

    const auto writesTo = [&](UINT mixerId) {
        return window.OnUi([&] {
            return std::count_if(mixer.valueRequests.begin(), mixer.valueRequests.end(),
                                 [mixerId](const ScriptedMixer::ValueRequest& r) { return r.write && r.mixerId == mixerId; });
        });
    };
    for (size_t k = 0; k < sliders.size(); ++k) {
        SendMessageW(sliders[k], TBM_SETPOS, TRUE, 30000);
        EXPECT_EQ(SendMessageW(window.Window(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 30000),
                               reinterpret_cast<LPARAM>(sliders[k])),
                  1);
    }
    EXPECT_EQ(writesTo(0), 1);
    EXPECT_EQ(window.OnUi([&] { return mixer.mixers[0].sources[0].volume.at(0); }), 30000u);
    EXPECT_EQ(writesTo(1), 0);
    // A scroll message from a window that is no level slider is taken and changes nothing.
    EXPECT_EQ(SendMessageW(window.Window(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 5),
                           reinterpret_cast<LPARAM>(window.Control(IDC_BROWSE))),
              1);
    EXPECT_EQ(writesTo(0), 1);
    EXPECT_TRUE(boxes.Texts().empty());
}
