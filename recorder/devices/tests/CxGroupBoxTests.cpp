// Device panels in a real top-level window under the test display. The host window stacks
// the panels and routes the level sliders' scroll messages as the main window does.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "CxGroupBox.h"
#include "LevelSliderMapping.h"
#include "RecordingDeviceList.h"
#include "RecordingEndpointVolume.h"
#include "ScopedOsVersion.h"
#include "ScriptedMixer.h"
#include "WindowProbes.h"

namespace {

using WindowProbes::RectInParent;

const DWORD kMic = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;

// A top-level window holding device panels stacked from its top, 2 pixels apart, with the
// reference row 2 pixels above each frame, as the main window builds them.
class PanelHost {
public:
    PanelHost()
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &PanelHost::Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = L"LarkPanelHost";
        // Each host registers the class again. From the second one on the call fails because the
        // class exists, which does no harm as the earlier registration stays valid.
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(0, L"LarkPanelHost", L"Panels", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 460,
                                   420, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        // Set only after creation, so messages sent while the window is being created find no host
        // in Procedure and go to DefWindowProcW.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~PanelHost()
    {
        // The panels go while their parent window still exists. Destroying the parent first would
        // take their windows away underneath the panel objects.
        panels.clear();
        DestroyWindow(m_window);
    }
    // The window's user data holds this object's address, and the destructor destroys the window,
    // so a copy would share both.
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    HWND Window() const { return m_window; }

    // Builds the next panel for record; returns CreateChildren's result.
    int AddPanel(const DeviceRecord& record)
    {
        RECT client;
        GetClientRect(m_window, &client);
        // The bottom edge is provisional, since CreateChildren gives the frame its final height.
        const RECT frame = {client.left + 1, client.top + m_offset + 2, client.right - 7, client.top + 100};
        auto panel = std::make_unique<CxGroupBox>(frame, m_window);
        panel->ShowWindow(SW_SHOWNORMAL);
        const int result = panel->CreateChildren(record, m_reference);
        // The final height is read back to place the next panel. A height of 50 moves the offset
        // from 0 to 52, so the next frame starts at 54 and its reference row at 52, again 2 pixels
        // above.
        RECT sized;
        panel->GetClientRect(&sized);
        const int height = sized.bottom - sized.top;
        m_offset += height + 2;
        OffsetRect(&m_reference, 0, height + 2);
        panels.push_back(std::move(panel));
        return result;
    }

    // Scans the installed mixer and builds one panel per device found; how many it built.
    size_t AddPanelForEachDevice()
    {
        m_devices.Rescan();
        for (const auto& record : m_devices.records)
            AddPanel(*record);
        return m_devices.records.size();
    }

    std::vector<std::unique_ptr<CxGroupBox>> panels;

private:
    // A trackbar reports its movement to its parent as WM_HSCROLL with its own window handle in
    // lParam. The host object is recovered from the window's user data.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* host = reinterpret_cast<PanelHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_HSCROLL && host) {
            host->RouteLevelSlider(reinterpret_cast<HWND>(lParam));
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Finds the panel by its slider's handle. A panel whose controller has no current control
    // ignores the movement.
    void RouteLevelSlider(HWND slider)
    {
        for (const auto& panel : panels) {
            CInputVolumeController* controller = panel->controller.get();
            if (panel->levelSlider.m_hWnd != slider || !controller || !controller->current)
                continue;
            // The position is asked of the trackbar, because WM_HSCROLL carries it only for thumb
            // notifications and not for keyboard moves.
            const int position = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
            // The slider's units depend on the Windows class, raw mixer values or decibels, so the
            // position is converted before it is set.
            controller->SetLevel(controller->current,
                                 LevelForSliderPosition(controller->osClass, *controller->current, position));
        }
    }

    CRecordingDeviceList m_devices{nullptr};
    HWND m_window = nullptr;
    int m_offset = 0;
    // The first panel's enable check takes exactly this rectangle, and the device name begins at
    // its right edge, 25.
    RECT m_reference = {10, 0, 25, 15};
};

// A device of the scripted machine named name, on mixer mixerId, whose lines have VOLUME
// controls of 0 to maximum at level.
void AddDevice(ScriptedMixer& machine, const std::wstring& name, std::vector<std::wstring> lineNames,
               DWORD maximum = 65535, DWORD level = 0)
{
    ScriptedWaveIn waveIn;
    waveIn.name = name;
    // Taken before the new mixer is appended, so it is the index that mixer will get: 0 for the
    // first device, 1 for the second.
    waveIn.mixerId = static_cast<int>(machine.mixers.size());
    machine.waveIns.push_back(waveIn);
    ScriptedMixerDevice mixer;
    for (size_t i = 0; i < lineNames.size(); ++i) {
        // Line ids start at 1, so the line with id n stands at index n - 1 of the sources.
        ScriptedLine line = ScriptedSource(static_cast<DWORD>(i + 1), kMic, lineNames[i]);
        line.volumeMaximum = maximum;
        // One value means one channel, as the scripted line keeps a volume per channel.
        line.volume = {level};
        mixer.sources.push_back(line);
    }
    machine.mixers.push_back(mixer);
}

// Turns a rectangle into text, so that EXPECT_EQ can compare it and print both sides on failure.
std::string Text(const RECT& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

// The width of text in the default GUI font, measured on the display.
int TextWidth(HWND window, const std::wstring& text)
{
    HDC dc = GetDC(window);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The font selected before must be put back before the device context is released.
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return size.cx;
}

bool Checked(HWND button)
{
    return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The results stay signed, as the decibel range of an endpoint runs below zero, for example from
// -100 to 0.
struct SliderState {
    LRESULT low, high, position;
    bool operator==(const SliderState& o) const { return low == o.low && high == o.high && position == o.position; }
};

// Lets a failed EXPECT_EQ print the range and position rather than raw bytes.
std::ostream& operator<<(std::ostream& out, const SliderState& s)
{
    return out << s.low << ".." << s.high << " at " << s.position;
}

SliderState Slider(const CxGroupBox& panel)
{
    const HWND slider = panel.levelSlider.m_hWnd;
    return {SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), SendMessageW(slider, TBM_GETRANGEMAX, 0, 0),
            SendMessageW(slider, TBM_GETPOS, 0, 0)};
}

TEST(CxGroupBox, ThePanelGrowsWithItsLinesAndPlacesEveryChild)
{
    // The result is the frame height plus 5. From two lines on, the height is the bottom edge of
    // the last radio button plus 5: 65 gives 70 and 90 gives 95. A single line ends at 40 and
    // still gets 50.
    struct {
        std::vector<std::wstring> lines;
        int frameHeight;
        int result;
    } cases[] = {
        {{L"Mic"}, 50, 55},
        {{L"Mic", L"Line In"}, 70, 75},
        {{L"Microphone", L"Line In", L"Stereo Mix"}, 95, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.size());
        // The feigned version and the mixer are declared before the list and the host, so they are
        // destroyed last and still stand while the panels close.
        ScopedOsVersion xp(5, 1);
        ScriptedMixer machine;
        AddDevice(machine, L"Realtek HD Audio Input", c.lines);
        CRecordingDeviceList list(nullptr);
        list.Rescan();
        ASSERT_EQ(list.records.size(), 1u);
        PanelHost host;
        EXPECT_EQ(host.AddPanel(*list.records[0]), c.result);
        const CxGroupBox& panel = *host.panels[0];
        const HWND parent = host.Window();
        RECT client;
        GetClientRect(parent, &client);

        EXPECT_EQ(Text(RectInParent(panel.m_hWnd)), Text({1, 2, client.right - 7, 2 + c.frameHeight}));
        // GW_CHILD returns the child at the top of the Z order.
        EXPECT_EQ(GetWindow(parent, GW_CHILD), panel.m_hWnd) << "the frame is on top of its siblings";

        const HWND check = GetDlgItem(parent, IDC_DEVICE_ENABLE);
        EXPECT_EQ(Text(RectInParent(check)), Text({10, 0, 25, 15}));
        EXPECT_TRUE(Checked(check));
        const HWND name = GetDlgItem(parent, IDC_DEVICE_NAME);
        EXPECT_EQ(WindowProbes::Text(name), L"Realtek HD Audio Input");
        // The name starts where the check ends and is just as wide as its text, so the expected
        // edge is measured with the same font.
        EXPECT_EQ(Text(RectInParent(name)), Text({25, 0, 25 + TextWidth(parent, L"Realtek HD Audio Input"), 15}));

        ASSERT_EQ(panel.radios.size(), c.lines.size());
        for (size_t k = 0; k < c.lines.size(); ++k) {
            const HWND radio = panel.radios[k]->m_hWnd;
            // Rows are 25 pixels apart and 20 high, so the tops are 20, 45 and 70.
            const int top = 20 + 25 * static_cast<int>(k);
            EXPECT_EQ(WindowProbes::Text(radio), c.lines[k]);
            // The radio buttons share one id, so GetDlgItem could not tell them apart; the test
            // takes them from the panel's list instead.
            EXPECT_EQ(GetDlgCtrlID(radio), IDC_SOURCE_LINE);
            EXPECT_EQ(Text(RectInParent(radio)), Text({10, top, 10 + TextWidth(parent, c.lines[k]) + 15, top + 20}));
            // WS_GROUP on the first button alone makes the rest belong to its group.
            EXPECT_EQ((GetWindowLongW(radio, GWL_STYLE) & WS_GROUP) != 0, k == 0);
            EXPECT_EQ(Checked(radio), k == 0) << "without a multiplexer the first line is marked";
        }

        const HWND left = GetDlgItem(parent, IDC_LEFT_CHANNEL);
        const HWND right = GetDlgItem(parent, IDC_RIGHT_CHANNEL);
        ASSERT_TRUE(left && right);
        // The captions are Chinese for "left channel" and "right channel".
        EXPECT_EQ(WindowProbes::Text(left), L"左声道");
        EXPECT_EQ(WindowProbes::Text(right), L"右声道");
        EXPECT_EQ(Text(RectInParent(left)), Text({134, 20, 194, 40}));
        EXPECT_EQ(Text(RectInParent(right)), Text({134, 45, 194, 65}));
        EXPECT_EQ(Text(RectInParent(panel.levelSlider.m_hWnd)), Text({255, 20, 355, 40}));
        EXPECT_EQ(GetDlgItem(parent, IDC_INPUT_LEVEL), panel.levelSlider.m_hWnd);

        // Only the slider takes input; the channel boxes are never shown.
        std::vector<HWND> shownDisabled = {check, name};
        for (const auto& radio : panel.radios)
            shownDisabled.push_back(radio->m_hWnd);
        for (HWND child : shownDisabled) {
            EXPECT_TRUE(IsWindowVisible(child));
            EXPECT_FALSE(IsWindowEnabled(child));
        }
        for (HWND child : {left, right}) {
            EXPECT_FALSE(IsWindowVisible(child));
            EXPECT_FALSE(IsWindowEnabled(child));
        }
        EXPECT_TRUE(IsWindowVisible(panel.levelSlider.m_hWnd));
        EXPECT_TRUE(IsWindowEnabled(panel.levelSlider.m_hWnd));
        // These controls are siblings of the frame, not its children. Destroying the frame's
        // window alone would therefore leave them standing.
        for (HWND child : {check, name, left, right, panel.levelSlider.m_hWnd})
            EXPECT_EQ(GetParent(child), parent);
    }
}

TEST(CxGroupBox, TheLineTheMultiplexerSelectsIsMarked)
{
    struct {
        std::vector<BOOL> multiplexer;
        size_t marked;
    } cases[] = {{{1, 0, 0}, 2}, {{0, 1, 0}, 1}, {{0, 0, 1}, 0}, {{0, 0, 0}, 0}, {{1, 0, 0, 0, 0}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marked);
        ScopedOsVersion xp(5, 1);
        ScriptedMixer machine;
        AddDevice(machine, L"Card", {L"Mic", L"Line In", L"CD"});
        machine.mixers[0].hasMultiplexer = true;
        machine.mixers[0].multiplexer = c.multiplexer;
        PanelHost host;
        ASSERT_EQ(host.AddPanelForEachDevice(), 1u);
        const CxGroupBox& panel = *host.panels[0];
        for (size_t k = 0; k < panel.radios.size(); ++k)
            EXPECT_EQ(Checked(panel.radios[k]->m_hWnd), k == c.marked) << k;
    }
}

TEST(CxGroupBox, OnWindows5TheSliderRunsOverTheRawVolumeControl)
{
    // Without a VOLUME control the slider falls back to 0 to 100 and stands at the top. With an
    // unreadable level it keeps the control's range and stands at the bottom.
    struct {
        const char* what;
        bool hasVolume;
        bool unreadable;
        SliderState slider;
    } cases[] = {
        {"a VOLUME control of 0 to 65535 at 32768", true, false, {0, 65535, 32768}},
        {"no VOLUME control", false, false, {0, 100, 100}},
        {"an unreadable level", true, true, {0, 65535, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedOsVersion xp(5, 1);
        ScriptedMixer machine;
        AddDevice(machine, L"Card", {L"Mic"}, 65535, 32768);
        // The line is altered after it was added but before the host scans, so the panel is built
        // from the altered state.
        machine.mixers[0].sources[0].hasVolume = c.hasVolume;
        machine.mixers[0].sources[0].volumeUnreadable = c.unreadable;
        PanelHost host;
        ASSERT_EQ(host.AddPanelForEachDevice(), 1u);
        EXPECT_EQ(Slider(*host.panels[0]), c.slider);
    }
}

TEST(CxGroupBox, MovingASliderSetsTheLevelOfItsOwnDeviceOnly)
{
    ScopedOsVersion xp(5, 1);
    ScriptedMixer machine;
    AddDevice(machine, L"First card", {L"Mic"}, 65535, 32768);
    // The two cards differ in range and level, so a value sent to the wrong device would show.
    // Without a multiplexer the control loaded last is current, so the second slider drives "Line
    // In".
    AddDevice(machine, L"Second card", {L"Mic", L"Line In"}, 255, 100);
    PanelHost host;
    ASSERT_EQ(host.AddPanelForEachDevice(), 2u);
    const HWND first = host.panels[0]->levelSlider.m_hWnd;
    const HWND second = host.panels[1]->levelSlider.m_hWnd;
    // Reads the levels out of the scripted machine itself, so that a value which only reached the
    // controller would not pass.
    auto levels = [&] {
        return std::vector<DWORD>{machine.mixers[0].sources[0].volume[0], machine.mixers[1].sources[1].volume[0]};
    };
    ASSERT_EQ(levels(), (std::vector<DWORD>{32768, 100}));

    // The keyboard moves a trackbar and makes it tell its parent.
    SendMessageW(first, WM_KEYDOWN, VK_END, 0);
    // SendMessageW returns after the message is handled, so the new level can be checked at once.
    // The End key moves the slider to its maximum, 65535.
    SendMessageW(first, WM_KEYUP, VK_END, 0);
    EXPECT_EQ(levels(), (std::vector<DWORD>{65535, 100}));
    // The Home key moves the second slider to its minimum, 0, and must leave the first card at
    // 65535.
    SendMessageW(second, WM_KEYDOWN, VK_HOME, 0);
    SendMessageW(second, WM_KEYUP, VK_HOME, 0);
    EXPECT_EQ(levels(), (std::vector<DWORD>{65535, 0}));
    // TBM_SETPOS moves the slider without telling the parent, so the scroll message is sent by
    // hand after it.
    SendMessageW(second, TBM_SETPOS, TRUE, 200);
    SendMessageW(host.Window(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 200), reinterpret_cast<LPARAM>(second));
    EXPECT_EQ(levels(), (std::vector<DWORD>{65535, 200}));
    EXPECT_EQ(machine.mixers[1].sources[0].volume[0], 100u) << "the line the slider does not drive";
}

TEST(CxGroupBox, OnWindows6TheSliderRunsOverTheEndpointsDecibelRange)
{
    ScopedOsVersion win7(6, 1);
    ScriptedMixer machine;
    // Named as the test microphone, so that Wine's capture endpoint of that name is found.
    AddDevice(machine, L"Monitor of LarkMic", {L"Mic"}, 65535, 32768);
    PanelHost host;
    ASSERT_EQ(host.AddPanelForEachDevice(), 1u);
    CxGroupBox& panel = *host.panels[0];
    // Without an endpoint attached the slider would run over the mixer's range, and the swap below
    // would have nothing to replace.
    ASSERT_TRUE(panel.controller && panel.controller->current && panel.controller->current->endpointVolume);
    EXPECT_EQ(Slider(panel), (SliderState{-100, 0, 0})) << "Wine's endpoint: -100 to 0 dB, scalar 1.0";

    // Wine's endpoint ignores new levels; one that records them stands in for it.
    RecordingEndpointVolume endpoint(-100.0f, 0.0f, 1.0f);
    VolumeControl& current = *panel.controller->current;
    // The controller's reference to the old endpoint is released and one to the new endpoint is
    // added in its place, so the release at the controller's end stays balanced.
    current.endpointVolume->Release();
    endpoint.AddRef();
    current.endpointVolume = &endpoint;
    const HWND slider = panel.levelSlider.m_hWnd;
    SendMessageW(slider, WM_KEYDOWN, VK_HOME, 0);
    SendMessageW(slider, WM_KEYUP, VK_HOME, 0);
    // On a range of -100 to 0, position -25 lies 75 of 100 steps up, hence the scalar 0.75
    // expected below. The Home key before it gives -100 and the scalar 0.
    SendMessageW(slider, TBM_SETPOS, TRUE, -25);
    SendMessageW(host.Window(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, -25), reinterpret_cast<LPARAM>(slider));
    ASSERT_FALSE(endpoint.scalarsSet.empty());
    // Releasing a key can notify the parent too, so the list may hold more than two entries. Only
    // the first and the last are fixed.
    EXPECT_EQ(endpoint.scalarsSet.front().first, 0.0f);
    EXPECT_EQ(endpoint.scalarsSet.back().first, 0.75f);
    EXPECT_EQ(machine.mixers[0].sources[0].volume, std::vector<DWORD>{32768}) << "the mixer is left alone";
    // The endpoint is declared after the host and so would be destroyed before it. Clearing the
    // panels here makes the controller release it while it exists, which leaves the test's own
    // single reference.
    host.panels.clear();
    EXPECT_EQ(endpoint.References(), 1u);
}

TEST(CxGroupBox, TheFrameLeavesItsBackgroundToTheParentAndTakesItsChildrenAlong)
{
    ScopedOsVersion xp(5, 1);
    ScriptedMixer machine;
    AddDevice(machine, L"Card", {L"Mic", L"Line In"});
    PanelHost host;
    ASSERT_EQ(host.AddPanelForEachDevice(), 1u);
    CxGroupBox& panel = *host.panels[0];
    // These two checks depend on the class carrying its own MFC runtime class information. Without
    // it, GetRuntimeClass would name a base class.
    EXPECT_TRUE(panel.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_STREQ(panel.GetRuntimeClass()->m_lpszClassName, "CxGroupBox");

    HDC dc = GetDC(panel.m_hWnd);
    // A nonzero answer to WM_ERASEBKGND tells Windows that nothing is left to erase, so the
    // parent's background stays visible inside the frame.
    EXPECT_EQ(SendMessageW(panel.m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    ReleaseDC(panel.m_hWnd, dc);

    // The handles are gathered now because the panel's members are gone after the clear below.
    std::vector<HWND> windows = {panel.m_hWnd, panel.levelSlider.m_hWnd, panel.enableCheck.m_hWnd};
    for (int id : {IDC_DEVICE_NAME, IDC_LEFT_CHANNEL, IDC_RIGHT_CHANNEL})
        windows.push_back(GetDlgItem(host.Window(), id));
    for (const auto& radio : panel.radios)
        windows.push_back(radio->m_hWnd);
    host.panels.clear();
    for (HWND window : windows)
        EXPECT_FALSE(IsWindow(window));
    // Also catches a child window that the list above does not name.
    EXPECT_EQ(GetWindow(host.Window(), GW_CHILD), nullptr);
    // Destroying the panel must close the mixer handles its controller opened as well.
    EXPECT_EQ(machine.OpenHandles(), 0u);
}

}  // namespace
