/*
 * Exercises the volume controller against a scripted mixer: how it loads controls, picks the
 * current one, and reads and writes levels. A scan turns the scripted machine into device records,
 * a controller is built from a record, and the tests compare its fields with the values and
 * requests the mixer holds. The feigned Windows version and the mixer must stand before the scan
 * and outlast the controller, so they are declared first. Calls to GetCurrentSource matter for
 * more than their result, as they also move the controller's current control.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <objbase.h>

#include "InputVolumeController.h"
#include "OsVersion.h"
#include "RecordingDeviceList.h"
#include "RecordingEndpointVolume.h"
#include "ScopedOsVersion.h"
#include "ScriptedMixer.h"
#include "ThreadApartment.h"

namespace {

const DWORD kMic = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
const DWORD kLineIn = MIXERLINE_COMPONENTTYPE_SRC_LINE;
const DWORD kCd = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
// Class and title by which the tests find the controller's hidden window; both must match what the
// controller registers and creates.
const wchar_t kNotifyClass[] = L"Input Volume Msg Wnd Class";
const wchar_t kNotifyTitle[] = L"Input Volume Msg Wnd";

// The number of volumes sets the number of channels, so {30000, 31000} makes a line of two
// channels.
ScriptedLine Source(DWORD lineId, DWORD type, const wchar_t* name, std::vector<DWORD> volume)
{
    ScriptedLine line = ScriptedSource(lineId, type, name);
    line.channels = static_cast<DWORD>(volume.size());
    line.volume = std::move(volume);
    return line;
}

// A machine of one recording device named name on mixer 0, with these source lines.
void OneDevice(ScriptedMixer& machine, const std::wstring& name, std::vector<ScriptedLine> sources)
{
    ScriptedWaveIn waveIn;
    waveIn.name = name;
    waveIn.mixerId = 0;
    // Assigning replaces devices added earlier, so the machine has exactly one and it is scanned
    // as device 0.
    machine.waveIns = {waveIn};
    machine.mixers.resize(1);
    machine.mixers[0].sources = std::move(sources);
}

// A card whose recording destination has a microphone (line id 1, level 100), a line-in (2,
// 200) and a CD line (3, 300), each with a VOLUME control of one channel.
void ThreeLineCard(ScriptedMixer& machine)
{
    OneDevice(machine, L"Card",
              {Source(1, kMic, L"Mic", {100}), Source(2, kLineIn, L"Line", {200}), Source(3, kCd, L"CD", {300})});
}

// The devices a fresh scan of the installed mixer finds.
std::vector<DeviceRecord> ScanDevices()
{
    // The list owns its records and ends with this function, so they are copied out for the
    // caller.
    CRecordingDeviceList list(nullptr);
    list.Rescan();
    std::vector<DeviceRecord> records;
    for (const auto& record : list.records)
        records.push_back(*record);
    return records;
}

std::unique_ptr<CInputVolumeController> ControllerFor(const DeviceRecord& record)
{
    return std::make_unique<CInputVolumeController>(record.mixerId, record.lines, record.name, record.deviceId);
}

// Without a device it records a failure and returns null. The callers assert on the pointer, so
// that they stop before using it.
std::unique_ptr<CInputVolumeController> ControllerForFirstDevice()
{
    const std::vector<DeviceRecord> records = ScanDevices();
    if (records.empty()) {
        ADD_FAILURE() << "no recording device";
        return nullptr;
    }
    return ControllerFor(records[0]);
}

// The ids come in the order in which the controls were loaded.
std::vector<DWORD> ControlLineIds(const CInputVolumeController& controller)
{
    std::vector<DWORD> ids;
    for (const auto& control : controller.controls)
        ids.push_back(control->lineId);
    return ids;
}

// The mixer notes reads and writes in one list, so the reads made while loading are left out of
// the count.
size_t Writes(const ScriptedMixer& machine)
{
    size_t writes = 0;
    for (const ScriptedMixer::ValueRequest& request : machine.valueRequests)
        writes += request.write ? 1 : 0;
    return writes;
}

TEST(CInputVolumeController, LoadsOneControlPerLineWithAVolumeControlTheLastOneCurrent)
{
    ScopedOsVersion xp(5, 1);
    ScriptedMixer machine;
    ScriptedLine cd = Source(3, kCd, L"CD", {200});
    cd.volumeMaximum = 255;
    ScriptedLine line = Source(2, kLineIn, L"Line", {9});
    // The line stays in the record but gets no control, which is why three lines go with two
    // controls below.
    line.hasVolume = false;
    OneDevice(machine, L"Card", {Source(1, kMic, L"Mic", {30000, 31000}), line, cd});
    auto controller = ControllerForFirstDevice();
    ASSERT_TRUE(controller);

    EXPECT_EQ(controller->osClass, static_cast<DWORD>(OS_CLASS_XP));
    EXPECT_EQ(controller->mixerId, 0u);
    EXPECT_EQ(controller->deviceId, 0u);
    EXPECT_EQ(controller->lines.size(), 3u);
    ASSERT_EQ(controller->controls.size(), 2u);
    const VolumeControl& mic = *controller->controls[0];
    EXPECT_EQ(mic.lineId, 1u);
    EXPECT_EQ(mic.controlId, ScriptedMixer::VolumeControlId(0));
    EXPECT_EQ(mic.channels, 2u);
    EXPECT_EQ(mic.minimum, 0.0f);
    EXPECT_EQ(mic.maximum, 65535.0f);
    // The level is that of the first channel, 30000, not of the second, 31000.
    EXPECT_EQ(mic.level, 30000.0f);
    EXPECT_EQ(mic.itemCount, 0u);
    EXPECT_EQ(mic.endpointVolume, nullptr);
    const VolumeControl& last = *controller->controls[1];
    EXPECT_EQ(last.lineId, 3u);
    // The control id follows the line's index among the sources, 2 for the CD, although its
    // control stands at index 1.
    EXPECT_EQ(last.controlId, ScriptedMixer::VolumeControlId(2));
    EXPECT_EQ(last.maximum, 255.0f);
    EXPECT_EQ(last.level, 200.0f);
    // Each control loaded becomes current in turn, so the last one remains until a source is
    // looked up.
    EXPECT_EQ(controller->current, &last);

    // A record line that the mixer does not know gets no control either.
    controller->lines.push_back(controller->lines[0]);
    controller->lines.back().dwLineID = 77;
    EXPECT_TRUE(controller->LoadVolumeControls());
    EXPECT_EQ(ControlLineIds(*controller), (std::vector<DWORD>{1, 3}));
}

TEST(CInputVolumeController, CurrentSourceIsTheLineTheMultiplexerSelects)
{
    struct {
        const char* what;
        bool hasMultiplexer;
        std::vector<BOOL> items;
        std::vector<DWORD> listedLines;  // the line id in each item's list text; empty: none
        bool unreadable;
        UINT source;
        DWORD currentLine;
    } cases[] = {
        {"item 0 of three selects source 2", true, {1, 0, 0}, {}, false, 2, 3},
        {"item 1 of three selects source 1", true, {0, 1, 0}, {}, false, 1, 2},
        {"item 2 of three selects source 0", true, {0, 0, 1}, {}, false, 0, 1},
        {"no item set: source 0", true, {0, 0, 0}, {}, false, 0, 1},
        {"no multiplexer: the last loaded control stays", false, {}, {}, false, 0, 3},
        {"an unreadable multiplexer: the last loaded control stays", true, {1, 0, 0}, {}, true, 0, 3},
        {"more than eight items: taken as no multiplexer", true, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, false, 0, 3},
        {"a source beyond the device's lines: taken as no selection", true, {1, 0, 0, 0, 0}, {}, false, 0, 3},
        {"items listed in reverse order name the lines their places say", true, {1, 0, 0}, {3, 2, 1}, false, 2, 3},
        {"a driver listing its items in source order: item 0 is the microphone", true, {1, 0, 0}, {1, 2, 3}, false,
         0, 1},
        {"items listed in no order: item 2 names the line-in", true, {0, 0, 1}, {3, 1, 2}, false, 1, 2},
        {"an item whose list text names no line selects the line no other item names", true, {0, 1, 0}, {1, 0, 3},
         false, 1, 2},
        {"items naming lines in source order but the last: the last is the CD", true, {0, 0, 1}, {1, 2, 0}, false, 2,
         3},
        {"items naming lines in source order but the first: the first is the microphone", true, {1, 0, 0}, {0, 2, 3},
         false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedOsVersion xp(5, 1);
        ScriptedMixer machine;
        ThreeLineCard(machine);
        machine.mixers[0].hasMultiplexer = c.hasMultiplexer;
        machine.mixers[0].multiplexer = c.items;
        machine.mixers[0].multiplexerLineIds = c.listedLines;
        machine.mixers[0].multiplexerUnreadable = c.unreadable;
        auto controller = ControllerForFirstDevice();
        ASSERT_TRUE(controller);
        ASSERT_EQ(controller->current->lineId, 3u) << "after construction";
        EXPECT_EQ(controller->GetCurrentSource(), c.source);
        ASSERT_NE(controller->current, nullptr);
        EXPECT_EQ(controller->current->lineId, c.currentLine);
        // The case with ten items needs this check: its values must not be requested at all, as
        // they would not fit.
        for (const ScriptedMixer::ValueRequest& request : machine.valueRequests)
            EXPECT_LE(request.items, 8u) << "values beyond the table of eight";
    }
}

// The slider drives the control of the line the multiplexer selects, wherever lines without
// a VOLUME control stand, and nothing when the selected line has none of its own.
TEST(CInputVolumeController, TheSliderDrivesTheSelectedLineOnly)
{
    // A control's place in the list differs from its line's place once a line has no volume. With
    // the microphone lacking one, the line-in is source 1 but control 0, so the lookup has to go
    // by line id. If the selected line has no control, current must become null rather than stay
    // on another line.
    struct {
        const char* what;
        DWORD lineWithoutVolume;
        std::vector<BOOL> items;
        DWORD drivenLine;  // 0: none
    } cases[] = {
        {"the line-in selected after a microphone without volume", 1, {0, 1, 0}, 2},
        {"the CD selected after a microphone without volume", 1, {1, 0, 0}, 3},
        {"the microphone selected before a line-in without volume", 2, {0, 0, 1}, 1},
        {"the CD selected after a line-in without volume", 2, {1, 0, 0}, 3},
        {"the line-in selected before a CD without volume", 3, {0, 1, 0}, 2},
        {"the CD without volume selected", 3, {1, 0, 0}, 0},
        {"the microphone without volume selected", 1, {0, 0, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedOsVersion xp(5, 1);
        ScriptedMixer machine;
        ThreeLineCard(machine);
        // Line ids start at 1 and the sources at 0.
        machine.mixers[0].sources[c.lineWithoutVolume - 1].hasVolume = false;
        machine.mixers[0].hasMultiplexer = true;
        machine.mixers[0].multiplexer = c.items;
        auto controller = ControllerForFirstDevice();
        ASSERT_TRUE(controller);
        // Called for its effect on the current control; the returned source is not needed here.
        controller->GetCurrentSource();

        // As the window hands a moved slider on: to the current control, when there is one.
        if (controller->current)
            controller->SetLevel(controller->current, 777.0f);
        std::vector<DWORD> expected = {100, 200, 300};
        if (c.drivenLine)
            expected[c.drivenLine - 1] = 777;
        std::vector<DWORD> volumes;
        for (const ScriptedLine& line : machine.mixers[0].sources)
            volumes.push_back(line.volume.at(0));
        EXPECT_EQ(volumes, expected);
        // Counting the writes also catches one that sets a line to the value it already had.
        EXPECT_EQ(Writes(machine), c.drivenLine ? 1u : 0u);
    }
}

TEST(CInputVolumeController, SetLevelOnTheMixerWritesTheTruncatedValueToEveryChannel)
{
    // Fractions are cut off rather than rounded, so 32767.9 becomes 32767 and 0.99 becomes 0. A
    // negative value is held at 0, where a plain conversion to an unsigned number would not give a
    // defined result.
    struct {
        float value;
        DWORD written;
    } cases[] = {{32767.9f, 32767}, {0.99f, 0}, {65535.0f, 65535}, {-3.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ScopedOsVersion xp(5, 1);
        ScriptedMixer machine;
        // The channels start with different levels, so that a write to just one of them would
        // show.
        OneDevice(machine, L"Card", {Source(1, kMic, L"Mic", {1000, 2000, 3000})});
        auto controller = ControllerForFirstDevice();
        ASSERT_TRUE(controller);
        controller->SetLevel(controller->current, c.value);
        EXPECT_EQ(machine.mixers[0].sources[0].volume, std::vector<DWORD>(3, c.written));
        ASSERT_EQ(Writes(machine), 1u);
        // A request for one channel makes the mixer apply the value to all channels of the line.
        // It is checked before GetLevel, whose read would then be the last request.
        EXPECT_EQ(machine.valueRequests.back().channels, 1u);
        EXPECT_EQ(controller->GetLevel(controller->current), static_cast<float>(c.written));
    }
}

// A null control stands for the current one, here the line-in loaded last, which gets 500. Naming
// a control reaches that one even though it is not current.
TEST(CInputVolumeController, SetLevelWithoutAControlDrivesTheCurrentOne)
{
    ScopedOsVersion xp(5, 1);
    ScriptedMixer machine;
    OneDevice(machine, L"Card", {Source(1, kMic, L"Mic", {1}), Source(2, kLineIn, L"Line", {2})});
    auto controller = ControllerForFirstDevice();
    ASSERT_TRUE(controller);
    controller->SetLevel(nullptr, 500.0f);
    controller->SetLevel(controller->controls[0].get(), 40.0f);
    EXPECT_EQ(machine.mixers[0].sources[0].volume, std::vector<DWORD>{40});
    EXPECT_EQ(machine.mixers[0].sources[1].volume, std::vector<DWORD>{500});
}

TEST(CInputVolumeController, AControlOfSeveralItemsGetsTheValueForEachItem)
{
    ScopedOsVersion xp(5, 1);
    ScriptedMixer machine;
    ScriptedLine line = Source(1, kMic, L"Mic", {10, 20});
    // Each request for this control has to provide room for three values, also when it addresses a
    // single channel.
    line.volumeItems = 3;
    OneDevice(machine, L"Card", {line});
    auto controller = ControllerForFirstDevice();
    ASSERT_TRUE(controller);
    ASSERT_NE(controller->current, nullptr);
    EXPECT_EQ(controller->current->itemCount, 3u);
    EXPECT_EQ(controller->current->level, 10.0f);
    controller->SetLevel(controller->current, 700.0f);
    // The expected volumes are per channel: both take 700, the value given for each item.
    EXPECT_EQ(machine.mixers[0].sources[0].volume, (std::vector<DWORD>{700, 700}));
    EXPECT_EQ(controller->GetLevel(controller->current), 700.0f);
}

// A failed read gives -1, which no mixer level can be, since the control's range starts at 0.
TEST(CInputVolumeController, GetLevelReadsTheFirstChannelOrMinusOne)
{
    ScopedOsVersion xp(5, 1);
    ScriptedMixer machine;
    OneDevice(machine, L"Card", {Source(1, kMic, L"Mic", {1234, 999})});
    auto controller = ControllerForFirstDevice();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetLevel(controller->current), 1234.0f);
    // Changed after the controller was built, so the failure meets a control that had loaded
    // normally.
    machine.mixers[0].sources[0].volumeUnreadable = true;
    EXPECT_EQ(controller->GetLevel(controller->current), -1.0f);
}

TEST(CInputVolumeController, ADeviceWithoutUsableMixerHasNoControl)
{
    struct {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*arrange)(ScriptedMixer&);
        bool windowRemains;
    } cases[] = {
        {"the mixer does not open", [](ScriptedMixer& m) { m.mixers[0].opens = false; }, false},
        {"the mixer has no recording destination",
         [](ScriptedMixer& m) { m.mixers[0].hasRecordingDestination = false; }, true},
        {"no line has a VOLUME control", [](ScriptedMixer& m) { m.mixers[0].sources[0].hasVolume = false; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedOsVersion xp(5, 1);
        ScriptedMixer machine;
        OneDevice(machine, L"Card", {Source(1, kMic, L"Mic", {7})});
        // The scan runs on the intact mixer and the fault is arranged afterwards. The controller
        // thus gets a complete record and meets the fault by itself.
        const std::vector<DeviceRecord> records = ScanDevices();
        ASSERT_EQ(records.size(), 1u);
        c.arrange(machine);
        const DeviceRecord& record = records[0];
        CInputVolumeController controller(record.mixerId, record.lines, record.name, record.deviceId);
        EXPECT_TRUE(controller.controls.empty());
        EXPECT_EQ(controller.current, nullptr);
        EXPECT_EQ(controller.GetCurrentSource(), 0u);
        // Looking up the source must not produce a control where none was loaded.
        EXPECT_EQ(controller.current, nullptr);
        // With neither a named nor a current control there is nothing to drive, so the call must
        // return without a write.
        controller.SetLevel(nullptr, 5.0f);
        EXPECT_EQ(Writes(machine), 0u);
        // Searching by class and title shows whether a window exists at all, also one the
        // controller no longer refers to. It remains only where the mixer could be opened.
        EXPECT_EQ(FindWindowW(kNotifyClass, kNotifyTitle) != nullptr, c.windowRemains);
        EXPECT_EQ(controller.notifyWindow != nullptr, c.windowRemains);
    }
    // By now the controller of each case has been destroyed, and its window with it.
    EXPECT_EQ(FindWindowW(kNotifyClass, kNotifyTitle), nullptr);
}

TEST(CInputVolumeController, TheMixerNotifiesAHiddenWindowThatLivesWithTheController)
{
    ScopedOsVersion xp(5, 1);
    ScriptedMixer machine;
    OneDevice(machine, L"Card", {Source(1, kMic, L"Mic", {7})});
    auto controller = ControllerForFirstDevice();
    ASSERT_TRUE(controller);
    const HWND window = FindWindowW(kNotifyClass, kNotifyTitle);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(controller->notifyWindow, window);
    // The mixer was given this window once, as the receiver of its notifications.
    EXPECT_EQ(machine.notifyWindows, std::vector<HWND>{window});
    // WS_VISIBLE is part of the mask but not of the expected value, so a visible window fails the
    // check.
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & (WS_POPUP | WS_DISABLED | WS_VISIBLE), WS_POPUP | WS_DISABLED);
    EXPECT_EQ(GetParent(window), nullptr);
    // The window answers a control change with 0, and the level loaded at the start stays 7.
    EXPECT_EQ(SendMessageW(window, MM_MIXM_CONTROL_CHANGE, 0, ScriptedMixer::VolumeControlId(0)), 0);
    EXPECT_EQ(controller->current->level, 7.0f);

    // Destroying the controller must take away the window and close the mixer handle that notifies
    // it.
    controller.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(machine.OpenHandles(), 0u);
}

TEST(CInputVolumeController, TheThreadsApartmentExistsExactlyWhileAControllerExists)
{
    ScopedOsVersion xp(5, 1);
    ScriptedMixer machine;
    OneDevice(machine, L"Card", {Source(1, kMic, L"Mic", {7})});
    const std::vector<DeviceRecord> records = ScanDevices();
    ASSERT_EQ(records.size(), 1u);
    const DeviceRecord& record = records[0];

    // A thread of its own, so that no apartment of the test runner is in the way.
    std::vector<std::wstring> seen;
    std::thread ui([&] {
        seen.push_back(ThreadApartment());
        auto first = ControllerFor(record);
        seen.push_back(ThreadApartment());
        auto second = ControllerFor(record);
        // The first controller goes while the second still lives. COM counts the entries of a
        // thread, so the apartment has to last until the second one leaves too.
        first.reset();
        seen.push_back(ThreadApartment());
        second.reset();
        seen.push_back(ThreadApartment());
    });
    // The vector is filled on the other thread, so it may be read only after the join.
    ui.join();
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"none", L"STA", L"STA", L"none"}));
}

TEST(CInputVolumeController, OnWindows6AnAttachedEndpointTakesTheLevel)
{
    // The major version decides: from 6 on an attached endpoint takes the level, while 5.1 and 5.2
    // stay with the mixer even when one is attached.
    struct {
        DWORD major, minor;
        bool endpoint;
    } cases[] = {{5, 1, false}, {5, 2, false}, {6, 0, true}, {6, 1, true}, {10, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        ScopedOsVersion version(c.major, c.minor);
        ScriptedMixer machine;
        // The name matches no capture endpoint, so under every version the controller starts with
        // mixer values and the test attaches an endpoint of its own.
        OneDevice(machine, L"No endpoint has this name", {Source(1, kMic, L"Mic", {4000, 4000})});
        // Declared outside the inner block, so that it still exists when the controller releases
        // it at the block's end.
        RecordingEndpointVolume endpoint(-40.0f, 10.0f, 0.75f);
        {
            auto controller = ControllerForFirstDevice();
            ASSERT_TRUE(controller);
            ASSERT_NE(controller->current, nullptr);
            EXPECT_EQ(controller->current->endpointVolume, nullptr) << "no endpoint matches the name";
            EXPECT_EQ(controller->current->maximum, 65535.0f);
            EXPECT_EQ(controller->current->level, 4000.0f);

            // Adds the reference that the controller will release, as the pointer is put into its
            // control directly.
            endpoint.AddRef();
            controller->current->endpointVolume = &endpoint;
            controller->SetLevel(controller->current, 0.5f);
            if (c.endpoint) {
                // The endpoint receives 0.5 as it is, as a scalar, and the mixer sees no write.
                EXPECT_EQ(endpoint.scalarsSet, (std::vector<std::pair<float, bool>>{{0.5f, false}}));
                EXPECT_EQ(Writes(machine), 0u);
                EXPECT_EQ(controller->GetLevel(controller->current), 0.5f);
            } else {
                EXPECT_TRUE(endpoint.scalarsSet.empty());
                // On the mixer the same 0.5 is cut off to 0 and goes to both channels.
                EXPECT_EQ(machine.mixers[0].sources[0].volume, (std::vector<DWORD>{0, 0}));
                EXPECT_EQ(controller->GetLevel(controller->current), 0.0f);
            }
            // Without a control named, the mixer road is taken.
            controller->SetLevel(nullptr, 123.0f);
            // Holds for each version in the table: even with an endpoint attached, the value 123
            // lands on both mixer channels.
            EXPECT_EQ(machine.mixers[0].sources[0].volume, (std::vector<DWORD>{123, 123}));
        }
        // The count starts at 1, rises to 2 with AddRef and must fall back to 1 when the
        // controller is destroyed.
        EXPECT_EQ(endpoint.References(), 1u) << "the controller releases the endpoint it holds";
    }
}

}  // namespace
