// The device code against Wine's own winmm mixer and capture endpoints, with the test sound
// server's microphone ("Monitor of LarkMic"). Wine's mixer gives every waveIn device one
// microphone line with a VOLUME control and no multiplexer; its capture endpoints have a
// range of -100 to 0 dB and a master scalar of 1.0 that cannot be set (E_NOTIMPL).

#include <gtest/gtest.h>

#include <string>

#include "InputVolumeController.h"
#include "LevelSliderMapping.h"
#include "MessageBoxRecorder.h"
#include "OsVersion.h"
#include "RecordingDeviceList.h"
#include "ScopedOsVersion.h"
#include "ScriptedMixer.h"
#include "StereoMixSetup.h"

namespace {

const std::wstring kTestMicrophone = std::wstring(L"Monitor of LarkMic").substr(0, MAXPNAMELEN - 1);

// The waveIn id of the device with this name, found without the inventory; -1 if none.
int WaveInIdOf(const std::wstring& name)
{
    const UINT count = waveInGetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        WAVEINCAPSW caps = {};
        if (waveInGetDevCapsW(id, &caps, sizeof(caps)) == MMSYSERR_NOERROR && name == caps.szPname)
            return static_cast<int>(id);
    }
    return -1;
}

const DeviceRecord* FindRecord(const CRecordingDeviceList& list, const std::wstring& name)
{
    for (const auto& record : list.records) {
        if (record->name == name)
            return record.get();
    }
    return nullptr;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Wine names the microphone line "Volume", in Chinese "音量".
std::wstring WineLineName()
{
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? L"音量" : L"Volume";
}

TEST(WineDevices, TheInventoryHoldsTheTestMicrophoneWithItsMixerAndLine)
{
    CRecordingDeviceList list(nullptr);
    list.Rescan();
    const DeviceRecord* record = FindRecord(list, kTestMicrophone);
    ASSERT_NE(record, nullptr);
    const int waveInId = WaveInIdOf(kTestMicrophone);
    ASSERT_GE(waveInId, 0);
    EXPECT_EQ(record->deviceId, static_cast<DWORD>(waveInId));
    // Wine numbers the waveIn devices' mixers after the waveOut devices' ones, and names
    // each mixer as its device.
    EXPECT_GE(record->mixerId, waveOutGetNumDevs());
    EXPECT_LT(record->mixerId, mixerGetNumDevs());
    ASSERT_EQ(record->lines.size(), 1u);
    EXPECT_EQ(record->lines[0].dwComponentType, static_cast<DWORD>(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE));
    EXPECT_EQ(record->lines[0].cChannels, 1u);
    EXPECT_EQ(std::wstring(record->lines[0].szShortName), WineLineName());
    EXPECT_EQ(record->lineIsMicrophone, std::vector<DWORD>{1});
    EXPECT_TRUE(record->microphoneOnly);
    for (const auto& each : list.records) {
        SCOPED_TRACE(Narrow(each->name));
        EXPECT_TRUE(each->microphoneOnly) << "every device of Wine's mixer is a microphone";
        // The mixer is the device's own, whatever place the default device's alias
        // "PulseAudio Input" takes in the list: its level is the one the panel sets.
        MIXERCAPSW mixer = {};
        ASSERT_EQ(mixerGetDevCapsW(each->mixerId, &mixer, sizeof(mixer)), MMSYSERR_NOERROR);
        EXPECT_EQ(Narrow(mixer.szPname), Narrow(each->name)) << "the mixer of another device";
    }
    EXPECT_EQ(list.records.size(), waveInGetNumDevs()) << "every device opens and has a mixer";
}

TEST(WineDevices, NoMixerOffersAPlaybackMixToRecord)
{
    MessageBoxRecorder boxes;
    EXPECT_EQ(SelectStereoMixSource(), 1);
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"没有找到录音设备的混音输出,请手工选择!"});
}

// The controller a panel makes for the test microphone, found by a fresh scan.
std::unique_ptr<CInputVolumeController> MicrophoneController()
{
    CRecordingDeviceList list(nullptr);
    list.Rescan();
    const DeviceRecord* record = FindRecord(list, kTestMicrophone);
    if (!record) {
        ADD_FAILURE() << "no test microphone";
        return nullptr;
    }
    return std::make_unique<CInputVolumeController>(record->mixerId, record->lines, record->name, record->deviceId);
}

TEST(WineDevices, OnWindows6TheLevelIsTheMatchingEndpointsMasterScalar)
{
    ScopedOsVersion win7(6, 1);
    auto controller = MicrophoneController();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->osClass, static_cast<DWORD>(OS_CLASS_WIN7));
    EXPECT_EQ(controller->GetCurrentSource(), 0u) << "Wine's mixer has no multiplexer";
    VolumeControl* control = controller->current;
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->endpointVolume, nullptr) << "the endpoint's name contains the waveIn name";
    EXPECT_EQ(control->minimum, -100.0f);
    EXPECT_EQ(control->maximum, 0.0f);
    EXPECT_EQ(control->level, 1.0f);
    EXPECT_EQ(SliderPositionForLevel(controller->osClass, *control), 0) << "full level at the top, 0 dB";

    controller->SetLevel(control, 0.5f);
    float after = -1.0f;
    ASSERT_EQ(control->endpointVolume->GetMasterVolumeLevelScalar(&after), S_OK);
    // Wine does not implement setting the scalar: the level stays where it was. Where the
    // system does, the controller's 0.5 is there.
    const HRESULT settable = control->endpointVolume->SetMasterVolumeLevelScalar(after, nullptr);
    EXPECT_EQ(after, settable == E_NOTIMPL ? 1.0f : 0.5f);
    EXPECT_EQ(controller->GetLevel(control), after);
}

TEST(WineDevices, OnWindows5TheLevelIsTheMixersVolumeControl)
{
    ScopedOsVersion xp(5, 1);
    auto controller = MicrophoneController();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetCurrentSource(), 0u);
    VolumeControl* control = controller->current;
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->endpointVolume, nullptr);
    EXPECT_EQ(control->minimum, 0.0f);
    EXPECT_EQ(control->maximum, 65535.0f);
    EXPECT_EQ(control->channels, 1u);
    EXPECT_GE(controller->GetLevel(control), 0.0f) << "the mixer's level reads";
    // Wine's mixer keeps the value it is given (nothing of it reaches the sound server).
    controller->SetLevel(control, 32767.9f);
    EXPECT_EQ(controller->GetLevel(control), 32767.0f);
}

TEST(WineDevices, AnEndpointIsFoundByAnExactPartOfItsName)
{
    ScopedOsVersion win7(6, 1);
    struct {
        std::wstring name;
        bool found;
    } cases[] = {
        {kTestMicrophone, true},
        {L"Monitor of Lark", true},
        {L"LarkMic", true},
        {L"monitor of larkmic", false},
        {L"Monitor of LarkMic 2", false},
        {L"", false},
    };
    // The scripted mixer gives the device its name; the endpoints are Wine's.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        ScriptedMixer machine;
        ScriptedWaveIn waveIn;
        waveIn.name = c.name;
        waveIn.mixerId = 0;
        machine.waveIns = {waveIn};
        machine.mixers.resize(1);
        machine.mixers[0].sources = {ScriptedSource(1, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, L"Mic")};
        machine.mixers[0].sources[0].volume = {3000};
        CRecordingDeviceList list(nullptr);
        list.Rescan();
        ASSERT_EQ(list.records.size(), 1u);
        const DeviceRecord& record = *list.records[0];
        CInputVolumeController controller(record.mixerId, record.lines, record.name, record.deviceId);
        ASSERT_NE(controller.current, nullptr);
        EXPECT_EQ(controller.current->endpointVolume != nullptr, c.found);
        EXPECT_EQ(controller.current->maximum, c.found ? 0.0f : 65535.0f);
        EXPECT_EQ(controller.current->level, c.found ? 1.0f : 3000.0f);

        controller.SetLevel(controller.current, 0.5f);
        EXPECT_EQ(machine.mixers[0].sources[0].volume, std::vector<DWORD>{c.found ? 3000u : 0u})
            << "with an endpoint the mixer is left alone";
    }
}

}  // namespace
