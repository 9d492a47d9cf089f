// The road the program takes on each Windows version, with the version as Windows reports it:
// each run of this test program has Wine report one version to it (Wine's per-program
// "Version" setting, see tools/env/wine-version-run.sh), and LARKDECK_WINDOWS says which
// ("5.1", "6.0" or "6.1"). On 5.x the start-up switches the recording multiplexer of the
// sound card that has a playback-mix line to that line, and a take records the microphone
// and that card; on 6.0 and later the start-up makes every capture endpoint visible through
// the endpoint policy of its version, and a take records the microphone and the loopback
// source. Wine's mixer makes every device microphone-only, so a scripted mixer files the
// speakers' monitor as a card with a playback-mix line; everything else is real.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DSCaptureSession.h"
#include "EndpointPolicyTestServer.h"
#include "LoopbackTesting.h"
#include "MessageBoxRecorder.h"
#include "PolicyServer.h"
#include "RecordedFile.h"
#include "RecordingWindow.h"
#include "ScriptedMixer.h"
#include "TempFolder.h"

namespace {

const double kMicrophoneTone = 440;
const int kPlayedTone = 1000;
const wchar_t kPlaybackMixCard[] = L"Monitor of LarkSpeakers";

// A sound card whose recording multiplexer names its items' lines: a microphone, chosen, and
// the playback mix ("Wave", the wave-out line).
ScriptedMixerDevice PlaybackMixCard()
{
    ScriptedMixerDevice mixer;
    mixer.sources = {ScriptedSource(1, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, L"Mic"),
                     ScriptedSource(2, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, L"Wave")};
    mixer.hasMultiplexer = true;
    mixer.multiplexer = {TRUE, FALSE};
    mixer.multiplexerLineIds = {1, 2};
    return mixer;
}

ScriptedMixerDevice MicrophoneCard()
{
    ScriptedMixerDevice mixer;
    mixer.sources = {ScriptedSource(1, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, L"Mic")};
    return mixer;
}

ScriptedWaveIn WaveIn(const std::wstring& name, int mixerId)
{
    ScriptedWaveIn device;
    device.name = name;
    device.mixerId = mixerId;
    return device;
}

std::vector<std::wstring> CaptureDeviceNames(RecordingWindow& window)
{
    return window.OnUi([&] {
        std::vector<std::wstring> names;
        for (DSCaptureDevice* device : window.Dialog().m_pCaptureSession->GetDevices())
            names.push_back(static_cast<const wchar_t*>(device->GetFriendlyName()));
        return names;
    });
}

std::wstring ReportedVersion()
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(&version);
    return std::to_wstring(version.dwMajorVersion) + L"." + std::to_wstring(version.dwMinorVersion);
}

// The policy objects the start-up asked the server for: "create CLASS INTERFACE" lines.
std::vector<std::wstring> PolicyObjectsMade(const policyserver::PolicyServer& server)
{
    std::vector<std::wstring> made;
    for (const std::wstring& call : server.Calls())
        if (call.rfind(L"create ", 0) == 0)
            made.push_back(call);
    return made;
}

class WindowsRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As an installer registers it.
        ASSERT_EQ(RunProgram(L"regsvr32.exe /s \"" + LoopbackLibrary::Path() + L"\""), 0);
    }

    void SetUp() override
    {
        const char* expected = std::getenv("LARKDECK_WINDOWS");
        ASSERT_NE(expected, nullptr) << "run by the road tests, which set the Windows version";
        m_expected = std::wstring(expected, expected + std::strlen(expected));
        m_mixer.waveIns = {WaveIn(L"Monitor of LarkMic", 0), WaveIn(kPlaybackMixCard, 1)};
        m_mixer.mixers = {MicrophoneCard(), PlaybackMixCard()};
    }

    std::wstring m_expected;
    ScriptedMixer m_mixer;
    policyserver::PolicyServer m_policy;
    MessageBoxRecorder m_boxes;
    TempFolder m_folder;
};

} // namespace

TEST_F(WindowsRoad, TheStartUpAndATakeFollowTheWindowsVersion)
{
    ASSERT_EQ(ReportedVersion(), m_expected) << "Wine reports another version to this program";
    const bool windows5 = m_expected[0] == L'5';

    RecordingWindow window;
    const std::wstring path = m_folder / L"road.mp3";
    window.TypePath(path);
    const std::vector<std::wstring> made = PolicyObjectsMade(m_policy);
    const std::vector<BOOL> multiplexer = m_mixer.mixers[1].multiplexer;

    PulseTone playing(kPlayedTone);
    ASSERT_TRUE(playing.Playing());
    window.Record();
    ASSERT_EQ(window.State(), 0x06);
    window.Keep(3.0);
    window.Stop();
    EXPECT_TRUE(m_boxes.Texts().empty());

    const std::vector<std::wstring> devices = CaptureDeviceNames(window);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], L"Monitor of LarkMic");
    if (windows5) {
        // The playback-mix card, switched to its wave-out line; no endpoint is touched.
        EXPECT_EQ(multiplexer, (std::vector<BOOL>{FALSE, TRUE}));
        EXPECT_TRUE(made.empty());
        EXPECT_EQ(devices[1], kPlaybackMixCard);
    } else {
        // The cards stay as they are; every endpoint goes through the policy of the version.
        EXPECT_EQ(multiplexer, (std::vector<BOOL>{TRUE, FALSE}));
        const bool vista = m_expected == L"6.0";
        const std::wstring policy = L"create " + policyserver::Text(vista ? kClassEndpointPolicy60 : kClassEndpointPolicy) +
                                    L" " + policyserver::Text(vista ? kInterfaceEndpointPolicy60 : kInterfaceEndpointPolicy);
        ASSERT_FALSE(made.empty());
        for (const std::wstring& call : made)
            EXPECT_EQ(call, policy);
        EXPECT_EQ(devices[1], L"virtual-audio-capturer");
    }

    const RecordedFile file = ReadRecordedFile(path, m_folder.Path());
    ASSERT_TRUE(file.decoded) << file.log;
    const double end = file.Seconds();
    ASSERT_GT(end, 2.0);
    const size_t from = static_cast<size_t>(0.3 * 44100);
    const size_t count = static_cast<size_t>((end - 0.6) * 44100);
    EXPECT_GT(ToneLevel(file.mono, from, count, kMicrophoneTone), 1000) << "the microphone is missing";
    EXPECT_GT(ToneLevel(file.mono, from, count, kPlayedTone), 1000) << "what the computer played is missing";
}
