// The road that Windows takes when a recording device is not microphone-only: the test
// microphone through Wine's own capture filter and the computer's playback through our
// loopback source "virtual-audio-capturer", mixed by Crellan. Wine's mixer makes every device
// microphone-only, so a scripted mixer stands in for it and files a sound card whose
// recording input is a line; everything else is real.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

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

// The friendly names of the capture devices bound for the window's recording, by input.
std::vector<std::wstring> CaptureDeviceNames(RecordingWindow& window)
{
    return window.OnUi([&] {
        std::vector<std::wstring> names;
        for (DSCaptureDevice* device : window.Dialog().m_pCaptureSession->GetDevices())
            names.push_back(static_cast<const wchar_t*>(device->GetFriendlyName()));
        return names;
    });
}

double ToneIn(const RecordedFile& file, double from, double to, double frequency)
{
    return ToneLevel(file.mono, static_cast<size_t>(from * 44100), static_cast<size_t>((to - from) * 44100),
                     frequency);
}

// A burst of white noise at a quarter of full scale, the same in both channels, from a fixed
// seed.
std::vector<short> NoiseBurst(double seconds)
{
    std::vector<short> burst(static_cast<size_t>(seconds * 44100));
    unsigned int state = 12345;
    for (short& sample : burst) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<short>(static_cast<int>(state >> 16) % 16384 - 8192);
    }
    return burst;
}

bool WriteStereo(const std::wstring& path, const std::vector<short>& mono)
{
    std::vector<short> stereo;
    for (short sample : mono) {
        stereo.push_back(sample);
        stereo.push_back(sample);
    }
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    const size_t written = fwrite(stereo.data(), sizeof(short), stereo.size(), file);
    return fclose(file) == 0 && written == stereo.size();
}

// Matched-filter levels: a copy of the burst at its own level scores 1. The mixer halves each
// input, and each road from the speakers to the file carries the burst at about 0.7 of its
// level here, so one copy scores about 0.35 and two that coincide about 0.7.
const double kOneCopy = 0.35;
const double kTwoCopiesTogether = 0.5;

// The two strongest copies of the burst in the file: the sample where each begins and its
// level against the burst's own, the stronger first; -1 where there is none.
struct BurstCopies {
    long first = -1;
    long second = -1;
    double firstLevel = 0;
    double secondLevel = 0;

    long Apart() const { return first >= 0 && second >= 0 ? std::abs(second - first) : 0; }
};

// The burst's matched filter: at every lag around the file's loudest sample, the correlation
// of the file with the burst over the burst's energy. Peaks closer than a few samples to the
// strongest are its own.
BurstCopies FindBurstCopies(const std::vector<short>& mono, const std::vector<short>& burst)
{
    BurstCopies copies;
    if (mono.size() < burst.size())
        return copies;
    double energy = 0;
    for (short sample : burst)
        energy += static_cast<double>(sample) * sample;
    size_t loudest = 0;
    for (size_t i = 0; i < mono.size(); ++i)
        if (std::abs(mono[i]) > std::abs(mono[loudest]))
            loudest = i;
    const size_t reach = 44100 / 4;
    const size_t from = loudest > burst.size() + reach ? loudest - burst.size() - reach : 0;
    const size_t to = std::min(mono.size() - burst.size(), loudest + reach);
    std::vector<double> match;
    for (size_t lag = from; lag <= to; ++lag) {
        double sum = 0;
        for (size_t n = 0; n < burst.size(); ++n)
            sum += static_cast<double>(mono[lag + n]) * burst[n];
        match.push_back(sum / energy);
    }
    const auto strongest = std::max_element(match.begin(), match.end());
    const size_t own = 4;
    size_t other = 0;
    for (size_t i = 0; i < match.size(); ++i) {
        const size_t distance = i > static_cast<size_t>(strongest - match.begin())
                                    ? i - (strongest - match.begin())
                                    : (strongest - match.begin()) - i;
        if (distance > own && match[i] > match[other])
            other = i;
    }
    copies.first = static_cast<long>(from + (strongest - match.begin()));
    copies.firstLevel = *strongest;
    copies.second = static_cast<long>(from + other);
    copies.secondLevel = match[other];
    return copies;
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
    const std::vector<std::wstring> friendlyNames = CaptureDeviceNames(window);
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

// Voice and backing track line up. The microphone is the speakers' monitor here, so that one
// burst of noise played into the speakers reaches both sources through the same render block
// of the sound server: the file holds it twice, as far apart as the program sets voice and
// backing apart, or once at twice a copy's level where the two coincide.
TEST_F(TwoSourceRecording, BurstsHeardAtOnceByTheMicrophoneAndThePlaybackBeginTogether)
{
    m_mixer.waveIns[0] = WaveIn(L"Monitor of LarkSpeakers", 0);
    const std::vector<short> burst = NoiseBurst(0.1);
    const std::wstring burstFile = m_folder / L"burst.raw";
    ASSERT_TRUE(WriteStereo(burstFile, burst));

    RecordingWindow window;
    const std::wstring path = m_folder / L"onsets.mp3";
    window.TypePath(path);
    window.Record();
    ASSERT_EQ(window.State(), 0x06);
    window.Keep(1.5);
    std::string played;
    ASSERT_EQ(RunLinuxCommand(m_folder.Path(),
                              "paplay --raw --format=s16le --rate=44100 --channels=2 -d LarkSpeakers " +
                                  ShellQuote(UnixPath(burstFile)),
                              &played),
              0)
        << played;
    window.Keep(1.0);
    window.Stop();
    EXPECT_TRUE(m_boxes.Texts().empty());

    const std::vector<std::wstring> friendlyNames = CaptureDeviceNames(window);
    ASSERT_EQ(friendlyNames.size(), 2u);
    EXPECT_EQ(friendlyNames[0], L"Monitor of LarkSpeakers");
    EXPECT_EQ(friendlyNames[1], kLoopbackName);

    const RecordedFile file = ReadRecordedFile(path, m_folder.Path());
    ASSERT_TRUE(file.decoded) << file.log;
    const BurstCopies copies = FindBurstCopies(file.mono, burst);
    ASSERT_GE(copies.first, 0) << "no burst in the file";
    const bool together = copies.firstLevel >= kTwoCopiesTogether;
    const long apart = together ? 0 : copies.Apart();
    std::cout << "the burst lies in the file at " << copies.first / 44100.0 << " s (level " << copies.firstLevel << ")";
    if (!together)
        std::cout << " and " << copies.second / 44100.0 << " s (level " << copies.secondLevel << ")";
    std::cout << ": voice and backing track lie " << 1000.0 * apart / 44100 << " ms apart\n";
    if (together) {
        EXPECT_LT(copies.secondLevel, kOneCopy / 2);
    } else {
        EXPECT_GT(copies.firstLevel, kOneCopy / 2) << "no source holds the burst";
        EXPECT_GT(copies.secondLevel, kOneCopy / 2) << "one source lacks the burst";
        // 20 ms.
        EXPECT_LE(apart, 882);
    }
}
