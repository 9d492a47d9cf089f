/*
 * Runs CRecordingDeviceList against a scripted machine and compares the inventory it builds,
 * record by record, as text. ScriptedWaveIn and ScriptedMixerDevice describe the devices, a
 * ScriptedMixer holds them while the list scans, and Describe turns the resulting records into
 * strings. The tests cover a full Rescan, a repeated Rescan, a single ScanDevice and a direct
 * AddSourceLine. The script has to be filled in before the list scans, and the checks on open
 * handles follow once the call has returned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingDeviceList.h"
#include "ScriptedMixer.h"

namespace {

const DWORD kMic = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
const DWORD kLineIn = MIXERLINE_COMPONENTTYPE_SRC_LINE;
const DWORD kCd = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;

// mixerId is the place of the device's mixer in the script's mixers vector, and -1 means that it
// has none. Other properties keep their defaults; a case that needs a faulty device changes them
// afterwards.
ScriptedWaveIn WaveIn(const std::wstring& name, int mixerId)
{
    ScriptedWaveIn device;
    device.name = name;
    device.mixerId = mixerId;
    return device;
}

ScriptedMixerDevice Mixer(std::vector<ScriptedLine> sources)
{
    ScriptedMixerDevice mixer;
    mixer.sources = std::move(sources);
    return mixer;
}

// One record as text, so that a whole inventory compares in one readable line per record.
std::string Describe(const DeviceRecord& record)
{
    std::string text = std::to_string(record.deviceId) + "/" + std::to_string(record.mixerId) + " '" +
                       std::string(record.name.begin(), record.name.end()) + "'" +
                       (record.microphoneOnly ? " mic-only" : "") + " lines";
    for (const MIXERLINEW& line : record.lines) {
        const std::wstring shortName = line.szShortName;
        text += " " + std::to_string(line.dwLineID) + ":" + std::string(shortName.begin(), shortName.end());
    }
    text += " flags";
    // Flags are printed from their own vector rather than beside each line, so a record whose two
    // vectors differ in length shows up in the comparison.
    for (DWORD flag : record.lineIsMicrophone)
        text += " " + std::to_string(flag);
    return text;
}

// Keeps the order of list.records, so the expected strings also fix the order in which devices are
// filed.
std::vector<std::string> Describe(const CRecordingDeviceList& list)
{
    std::vector<std::string> records;
    for (const auto& record : list.records)
        records.push_back(Describe(*record));
    return records;
}

// One scripted machine and its inventory. expected has one string per record, not per device,
// since devices can be merged or left out.
struct InventoryCase {
    const char* what;
    std::vector<ScriptedWaveIn> waveIns;
    std::vector<ScriptedMixerDevice> mixers;
    std::vector<std::string> expected;
};

std::vector<InventoryCase> InventoryCases()
{
    std::vector<InventoryCase> cases;
    cases.push_back({"a microphone-only device",
                     {WaveIn(L"Realtek HD Audio Input", 0)},
                     {Mixer({ScriptedSource(7, kMic, L"Mic")})},
                     {"0/0 'Realtek HD Audio Input' mic-only lines 7:Mic flags 1"}});
    // The empty mixers only fill places 0 to 2, so that mixer ids 3 and 4 differ from device ids 0
    // and 1 and a mix-up of the two would show. One line that is not a microphone is enough to
    // lose the mic-only mark.
    cases.push_back({"a line-in beside a microphone, in both orders",
                     {WaveIn(L"Card A", 3), WaveIn(L"Card B", 4)},
                     {Mixer({}), Mixer({}), Mixer({}),
                      Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kLineIn, L"Line")}),
                      Mixer({ScriptedSource(1, kLineIn, L"Line"), ScriptedSource(2, kMic, L"Mic")})},
                     {"0/3 'Card A' lines 1:Mic 2:Line flags 1 0", "1/4 'Card B' lines 1:Line 2:Mic flags 0 1"}});
    // A line counts as a microphone by its component type or by the full word in its name.
    // "MICROPHONE 2" typed as line-in gets flag 1, while "Mic" with the same type gets 0.
    cases.push_back({"the word microphone in capitals counts, an abbreviation only by its type",
                     {WaveIn(L"By name", 0), WaveIn(L"Abbreviated", 1), WaveIn(L"By type", 2)},
                     {Mixer({ScriptedSource(1, kLineIn, L"MICROPHONE 2")}), Mixer({ScriptedSource(1, kLineIn, L"Mic")}),
                      Mixer({ScriptedSource(1, kMic, L"Mic")})},
                     {"0/0 'By name' mic-only lines 1:MICROPHONE 2 flags 1", "1/1 'Abbreviated' lines 1:Mic flags 0",
                      "2/2 'By type' mic-only lines 1:Mic flags 1"}});
    // Lines of the second device are appended without removing duplicates: ids 1 and 2 occur
    // twice, giving five lines and five flags, while the mixer id stays 2 from the first device.
    cases.push_back({"two devices with one name make one record with the first device's ids",
                     {WaveIn(L"USB Audio", 2), WaveIn(L"USB Audio", 3)},
                     {Mixer({}), Mixer({}),
                      Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kLineIn, L"Line")}),
                      Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(5, kMic, L"Mic"),
                             ScriptedSource(2, kLineIn, L"Line In")})},
                     {"0/2 'USB Audio' lines 1:Mic 2:Line 5:Mic 2:Line In flags 1 0 1 1 0"}});
    {
        // The mixers of the first four devices that name one are arranged so that a single defect
        // explains each omission. Device ids are not renumbered: "Kept" is the sixth device and
        // keeps id 5.
        InventoryCase c{"devices left out: refusing the format, without mixer, mixer closed, no recording "
                        "destination, no source lines",
                        {WaveIn(L"Refuses", 0), WaveIn(L"No mixer", -1), WaveIn(L"Closed", 1),
                         WaveIn(L"No destination", 2), WaveIn(L"Empty", 3), WaveIn(L"Kept", 4)},
                        {Mixer({ScriptedSource(1, kMic, L"Mic")}), Mixer({ScriptedSource(1, kMic, L"Mic")}),
                         Mixer({ScriptedSource(1, kMic, L"Mic")}), Mixer({}), Mixer({ScriptedSource(9, kCd, L"CD")})},
                        {"5/4 'Kept' lines 9:CD flags 0"}};
        c.waveIns[0].acceptsCaptureFormat = false;
        c.mixers[1].opens = false;
        c.mixers[2].hasRecordingDestination = false;
        cases.push_back(c);
    }
    {
        InventoryCase c{"unreadable capabilities file the device under the empty name",
                        {WaveIn(L"Hidden", 0)},
                        {Mixer({ScriptedSource(4, kMic, L"Mic")})},
                        {"0/0 '' mic-only lines 4:Mic flags 1"}};
        c.waveIns[0].capsReadable = false;
        cases.push_back(c);
    }
    {
        // The CD line after the unreadable one is never reached. Mic-only is judged from the lines
        // that were read, so this record carries the mark although the device also has a line-in.
        InventoryCase c{"a source line that cannot be read ends the device's scan; the lines before stay",
                        {WaveIn(L"Flaky", 0)},
                        {Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kLineIn, L"Line"),
                                ScriptedSource(3, kCd, L"CD")})},
                        {"0/0 'Flaky' mic-only lines 1:Mic flags 1"}};
        c.mixers[0].sources[1].unreadable = true;
        cases.push_back(c);
    }
    // The Windows structures have room for 32 and 16 characters including the terminator, so 31
    // and 15 remain. The cut "Microphone Boos" still contains the whole word and is flagged by
    // name.
    cases.push_back({"names filling their arrays are cut within them",
                     {WaveIn(L"A device name of forty characters, long.", 0)},
                     {Mixer({ScriptedSource(1, kLineIn, L"Microphone Boost")})},
                     {"0/0 'A device name of forty characte' mic-only lines 1:Microphone Boos flags 1"}});
    // The mixer is usable, yet no device leads to it, so the test below also expects that it was
    // never opened.
    cases.push_back({"no waveIn device", {}, {Mixer({ScriptedSource(1, kMic, L"Mic")})}, {}});
    return cases;
}

TEST(CRecordingDeviceList, RescanFilesEveryUsableDeviceByName)
{
    for (const InventoryCase& c : InventoryCases()) {
        // Names the case in each failure, since all cases share the same expectations.
        SCOPED_TRACE(c.what);
        ScriptedMixer machine;
        machine.waveIns = c.waveIns;
        machine.mixers = c.mixers;
        CRecordingDeviceList list(nullptr);
        list.Rescan();
        EXPECT_EQ(Describe(list), c.expected);
        EXPECT_EQ(machine.OpenHandles(), 0u) << "no device handle is held between calls";
        if (c.waveIns.empty()) {
            EXPECT_TRUE(machine.mixerOpens.empty());
        }
    }
}

TEST(CRecordingDeviceList, RescanReplacesTheWholeInventory)
{
    ScriptedMixer machine;
    // Two devices share one name and one mixer, so a single scan already files the lines twice. A
    // Rescan that kept old records would show eight flags instead of four.
    machine.waveIns = {WaveIn(L"Card", 0), WaveIn(L"Card", 0)};
    machine.mixers = {Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kLineIn, L"Line")})};
    CRecordingDeviceList list(nullptr);
    list.Rescan();
    const std::vector<std::string> expected{"0/0 'Card' lines 1:Mic 2:Line flags 1 0 1 0"};
    ASSERT_EQ(Describe(list), expected);
    list.Rescan();
    EXPECT_EQ(Describe(list), expected);

    // Only the device's name changes, so the old record must vanish even though the mixer and its
    // lines are the same.
    machine.waveIns = {WaveIn(L"Other", 0)};
    list.Rescan();
    EXPECT_EQ(Describe(list), std::vector<std::string>{"0/0 'Other' lines 1:Mic 2:Line flags 1 0"});
}

TEST(CRecordingDeviceList, ScanDeviceTellsWhetherEveryLineWasRead)
{
    // The result and the record count are independent. A device without source lines succeeds but
    // leaves no record, while one whose second line fails returns false and still leaves a record
    // with the first line.
    struct {
        const char* what;
        void (*arrange)(ScriptedMixer&);
        bool result;
        size_t records;
    } cases[] = {
        {"all lines read", [](ScriptedMixer&) {}, true, 1},
        {"no source lines", [](ScriptedMixer& m) { m.mixers[0].sources.clear(); }, true, 0},
        {"second line unreadable", [](ScriptedMixer& m) { m.mixers[0].sources[1].unreadable = true; }, false, 1},
        {"first line unreadable", [](ScriptedMixer& m) { m.mixers[0].sources[0].unreadable = true; }, false, 0},
        {"format refused", [](ScriptedMixer& m) { m.waveIns[0].acceptsCaptureFormat = false; }, false, 0},
        {"no mixer", [](ScriptedMixer& m) { m.waveIns[0].mixerId = -1; }, false, 0},
        {"mixer does not open", [](ScriptedMixer& m) { m.mixers[0].opens = false; }, false, 0},
        {"no recording destination", [](ScriptedMixer& m) { m.mixers[0].hasRecordingDestination = false; }, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMixer machine;
        machine.waveIns = {WaveIn(L"Card", 0)};
        machine.mixers = {Mixer({ScriptedSource(1, kMic, L"Mic"), ScriptedSource(2, kLineIn, L"Line")})};
        // Runs after the working baseline is in place, because the functions reach into its first
        // mixer and its two sources, and before the scan that reads them.
        c.arrange(machine);
        CRecordingDeviceList list(nullptr);
        EXPECT_EQ(list.ScanDevice(0), c.result);
        EXPECT_EQ(list.records.size(), c.records);
        EXPECT_EQ(machine.OpenHandles(), 0u);
    }
}

// No mixer is scripted, so the record can only come from the arguments and the waveIn device's
// name. The source index, 99 and then 0, appears nowhere in the result.
TEST(CRecordingDeviceList, AddSourceLineFilesUnderTheDeviceNameWithoutTheSourceIndex)
{
    ScriptedMixer machine;
    machine.waveIns = {WaveIn(L"First", 0), WaveIn(L"Second", 0)};
    CRecordingDeviceList list(nullptr);
    MIXERLINEW line = {};
    line.cbStruct = sizeof(line);
    line.dwLineID = 12;
    line.dwComponentType = kLineIn;
    wcscpy(line.szShortName, L"Line");
    EXPECT_TRUE(list.AddSourceLine(1, 6, 99, line));
    // Reusing the structure with another type shows that the flag is worked out at each call: the
    // same line id 12 is filed twice, with flags 0 and 1. The second call passes mixer 7, but the
    // record keeps 6 from the first.
    line.dwComponentType = kMic;
    EXPECT_TRUE(list.AddSourceLine(1, 7, 0, line));
    EXPECT_EQ(Describe(list), std::vector<std::string>{"1/6 'Second' lines 12:Line flags 0 1"});
    EXPECT_EQ(list.GetDeviceName(0), L"First");
    // Only ids 0 and 1 exist, so an id past the last device yields an empty name.
    EXPECT_EQ(list.GetDeviceName(5), L"");
}

}  // namespace
