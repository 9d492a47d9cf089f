// Which capture devices a fresh recording takes, from the device map (display name ->
// friendly name, in ordinal order) and the recording-device inventory.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CaptureDeviceChoice.h"

namespace {

// Names made with this prefix sort before the "sw" loopback name, whatever follows the prefix.
const wchar_t kCategory[] = L"@device:cm:{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\";
// No record name used together with this device occurs in it, so only its friendly name can lead
// to it.
const wchar_t kLoopbackDisplay[] = L"@device:sw:{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\{1A2B}";

std::wstring Display(const std::wstring& name)
{
    return kCategory + name;
}

// An inventory entry as the cases write it; the test turns it into a DeviceRecord. The name need
// only occur within a display name: "Stereo" and "Card" both match the one "Stereo Card" device.
struct Record {
    std::wstring name;
    bool microphoneOnly;
};

struct ChoiceCase {
    const char* what;
    DWORD majorVersion;
    std::vector<std::pair<std::wstring, std::wstring>> devices; // display name, friendly name
    std::vector<Record> records;
    // Both expected results are display names; an empty one means that no device is taken.
    std::wstring microphone;
    std::wstring second;
};

// The cases for versions 6 and 10 expect the loopback source or nothing as the second device, even
// where a card has a record that is not microphone-only; those for 5 expect the device such a
// record matches. When each record is microphone-only, the loopback source is not taken either.
std::vector<ChoiceCase> Cases()
{
    const std::pair<std::wstring, std::wstring> mic = {Display(L"Realtek Mic"), L"Realtek Mic"};
    const std::pair<std::wstring, std::wstring> card = {Display(L"Stereo Card"), L"Stereo Card"};
    const std::pair<std::wstring, std::wstring> loopback = {kLoopbackDisplay, L"virtual-audio-capturer"};
    return {
        {"Windows 6: the microphone and the loopback source", 6, {mic, card, loopback},
         {{L"Realtek Mic", true}, {L"Stereo Card", false}}, mic.first, loopback.first},
        {"Windows 6 with every device microphone-only: the microphone alone", 6, {mic, loopback},
         {{L"Realtek Mic", true}}, mic.first, L""},
        {"Windows 6 without the loopback source: the microphone alone", 10, {mic, card},
         {{L"Realtek Mic", true}, {L"Stereo Card", false}}, mic.first, L""},
        {"the loopback source is known by its exact friendly name only", 6,
         {mic, {kLoopbackDisplay, L"Virtual-Audio-Capturer"}}, {{L"Realtek Mic", true}, {L"Stereo Card", false}},
         mic.first, L""},
        {"Windows 5: the card that is not microphone-only", 5, {mic, card, loopback},
         {{L"Realtek Mic", true}, {L"Stereo Card", false}}, mic.first, card.first},
        {"no microphone-only record: no microphone", 6, {mic, card, loopback}, {{L"Stereo Card", false}}, L"",
         loopback.first},
        {"names are matched case-sensitively", 6, {mic}, {{L"realtek mic", true}}, L"", L""},
        {"a record with an empty name occurs in the first display name", 6, {card, mic}, {{L"", true}},
         mic.first, L""},
        {"each is the first of its kind in the map's order", 5, {card, mic},
         {{L"Stereo Card", true}, {L"Realtek Mic", false}}, card.first, mic.first},
        {"one device can be both", 5, {card}, {{L"Stereo", true}, {L"Card", false}}, card.first, card.first},
    };
}

} // namespace

TEST(CaptureDeviceChoice, TakesTheMicrophoneAndThePlaybackSourceAsTheRoadOfTheSystemSays)
{
    for (const ChoiceCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // The map sorts by display name, whatever order the case lists its devices in: {card, mic}
        // comes out with "Realtek Mic" before "Stereo Card", which is why the record with an empty
        // name expects the microphone.
        DSDeviceMap devices;
        for (const auto& device : c.devices)
            devices[device.first.c_str()] = device.second.c_str();
        std::vector<std::unique_ptr<DeviceRecord>> records;
        for (const Record& r : c.records) {
            records.push_back(std::make_unique<DeviceRecord>());
            records.back()->name = r.name;
            records.back()->microphoneOnly = r.microphoneOnly;
        }
        const CaptureDeviceChoice choice = ChooseCaptureDevices(devices, records, c.majorVersion);
        EXPECT_EQ(std::wstring(choice.microphone), c.microphone);
        EXPECT_EQ(std::wstring(choice.second), c.second);
    }
}
