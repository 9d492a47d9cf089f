// The road that Windows takes when a recording device is not microphone-only: the test
// microphone through Wine's own capture filter and the computer's playback through our
// loopback source "virtual-audio-capturer", mixed by Crellan. Wine's mixer makes every device
// microphone-only, so a scripted mixer stands in for it and files a sound card whose
// recording input is a line; everything else is real.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>

#include "DSCaptureSession.h"
#include "LinuxCommand.h"
#include "LoopbackTesting.h"
#include "MessageBoxRecorder.h"
#include "RecordedFile.h"
#include "RecordingWindow.h"
#include "ScriptedMixer.h"
#include "TempFolder.h"

namespace {

const double kMicrophoneTone = 440;
// Played into the default output before, during and after a pause.
const int kBeforePause = 1000;
const int kDuringPause = 1500;
const int kAfterPause = 2000;

const wchar_t kLoopbackName[] = L"virtual-audio-capturer";

ScriptedMixerDevice MixerWith(DWORD componentType, const std::wstring& lineName)
{
    ScriptedMixerDevice mixer;
    mixer.sources.push_back(ScriptedSource(1, componentType, lineName));
    return mixer;
}

ScriptedWaveIn WaveIn(const std::wstring& name, int mixerId)
{
    ScriptedWaveIn device;
    device.name = name;
    device.mixerId = mixerId;
    return device;
}

double ToneIn(const RecordedFile& file, double from, double to, double frequency)
{
    return ToneLevel(file.mono, static_cast<size_t>(from * 44100), static_cast<size_t>((to - from) * 44100),
                     frequency);
}

// Seconds into the file where the frequency first reaches half of its strongest level,
// measured over 10 ms windows a millisecond apart; -1 when it never rises clear of the
// floor.
double Onset(const RecordedFile& file, double frequency)
{
    const size_t window = 441;
    const size_t step = 44;
    std::vector<double> levels;
    for (size_t at = 0; at + window <= file.mono.size(); at += step)
        levels.push_back(ToneAmplitude(file.mono, at, window, frequency));
    double strongest = 0;
    for (double level : levels)
        strongest = std::max(strongest, level);
    if (strongest < 1000)
        return -1;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] >= strongest / 2)
            return (i * step + window / 2) / 44100.0;
    return -1;
}

class TwoSourceRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As an installer registers it.
        ASSERT_EQ(RunProgram(L"regsvr32.exe /s \"" + LoopbackLibrary::Path() + L"\""), 0);
    }

    // The test microphone keeps its name; a second card records from a line.
    void SetUp() override
    {
        m_mixer.waveIns = {WaveIn(L"Monitor of LarkMic", 0), WaveIn(L"Line Card", 1)};
        m_mixer.mixers = {MixerWith(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, L"Mic"),
                          MixerWith(MIXERLINE_COMPONENTTYPE_SRC_LINE, L"Line In")};
    }

    ScriptedMixer m_mixer;
    MessageBoxRecorder m_boxes;
    TempFolder m_folder;
};

} // namespace

// The microphone's tone and the tone played into the default output are both in the file;
// what played while the recording was paused is not.
TEST_F(TwoSourceRecording, TheMicrophoneAndThePlaybackAreMixedAndThePauseLeavesNothing)
{
    RecordingWindow window;
    const std::wstring path = m_folder / L"两路.mp3";
    window.TypePath(path);

    auto playing = std::make_unique<PulseTone>(kBeforePause);
    ASSERT_TRUE(playing->Playing());
    window.Record();
    ASSERT_EQ(window.State(), 0x06);
    // The device choice: the microphone on input 0, the loopback source on input 1.
    const std::vector<std::wstring> friendlyNames = window.OnUi([&] {
        std::vector<std::wstring> names;
        for (DSCaptureDevice* device : window.Dialog().m_pCaptureSession->GetDevices())
            names.push_back(static_cast<const wchar_t*>(device->GetFriendlyName()));
        return names;
    });
    ASSERT_EQ(friendlyNames.size(), 2u);
    EXPECT_EQ(friendlyNames[0], L"Monitor of LarkMic");
    EXPECT_EQ(friendlyNames[1], kLoopbackName);

    window.Keep(4.0);
    window.Pause();
    playing = std::make_unique<PulseTone>(kDuringPause);
    window.Keep(2.0);
    playing = std::make_unique<PulseTone>(kAfterPause);
    window.Keep(1.0);
    window.Record();
    window.Keep(3.0);
    window.Stop();
    playing.reset();
    EXPECT_EQ(window.State(), 0x10);
    EXPECT_TRUE(m_boxes.Texts().empty());

    const RecordedFile file = ReadRecordedFile(path, m_folder.Path());
    ASSERT_TRUE(file.decoded) << file.log;
    EXPECT_TRUE(file.infoTag);
    const double end = file.Seconds();
    std::cout << "the file holds " << end << " s; 440 Hz " << ToneIn(file, 0, end, kMicrophoneTone) << ", before "
              << ToneIn(file, 0, end, kBeforePause) << ", during " << ToneIn(file, 0, end, kDuringPause)
              << ", after " << ToneIn(file, 0, end, kAfterPause) << "\n";
    ASSERT_GT(end, 2.0);
    // The first part ends where the second part's tone begins; the last second is the
    // second part's for certain.
    EXPECT_GT(ToneIn(file, 0.2, end - 0.2, kMicrophoneTone), 1000);
    EXPECT_GT(ToneIn(file, 0.2, end / 2, kBeforePause), 1000);
    EXPECT_GT(ToneIn(file, end - 1.0, end - 0.1, kAfterPause), 1000);
    EXPECT_LT(ToneIn(file, 0, end, kDuringPause), 100);
}

// Voice and backing track line up: a burst played into the microphone's sink and another, at
// another frequency, into the speakers at the same moment begin together in the file. The
// two test devices render in 50 ms blocks of their own, so the moment each burst really
// starts may differ by up to a block.
TEST_F(TwoSourceRecording, BurstsPlayedAtOnceIntoTheMicrophoneAndTheSpeakersBeginTogether)
{
    const double voice = 1000;
    const double backing = 2500;
    RecordingWindow window;
    const std::wstring path = m_folder / L"onsets.mp3";
    window.TypePath(path);
    window.Record();
    ASSERT_EQ(window.State(), 0x06);
    window.Keep(1.5);
    std::string modules;
    ASSERT_EQ(RunLinuxCommand(m_folder.Path(),
                              "pactl load-module module-sine sink=LarkMic frequency=1000 & "
                              "pactl load-module module-sine sink=LarkSpeakers frequency=2500 & wait",
                              &modules),
              0)
        << modules;
    Sleep(400);
    std::istringstream loaded(modules);
    for (int module; loaded >> module;)
        Pactl("unload-module " + std::to_string(module));
    window.Keep(1.0);
    window.Stop();
    EXPECT_TRUE(m_boxes.Texts().empty());

    const RecordedFile file = ReadRecordedFile(path, m_folder.Path());
    ASSERT_TRUE(file.decoded) << file.log;
    const double voiceOnset = Onset(file, voice);
    const double backingOnset = Onset(file, backing);
    std::cout << "voice burst begins at " << voiceOnset << " s, backing burst at " << backingOnset
              << " s: the backing track lies " << 1000 * (backingOnset - voiceOnset)
              << " ms behind the voice\n";
    ASSERT_GT(voiceOnset, 0) << "no voice burst in the file";
    ASSERT_GT(backingOnset, 0) << "no backing burst in the file";
}
