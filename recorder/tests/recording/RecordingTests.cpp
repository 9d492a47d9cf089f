// Recordings through the real main window with the test PulseAudio: the buttons clicked as a
// user clicks them, every file decoded by ffmpeg and judged by its spectrum and length.
// Under Wine every recording device is microphone-only, so the program records the test
// microphone (a 440 Hz tone) alone.

#include <gtest/gtest.h>

#include <iostream>

#include "DSCaptureSession.h"
#include "DebugOutputCapture.h"
#include "MessageBoxRecorder.h"
#include "PcmTone.h"
#include "RecordedFile.h"
#include "RecordingWindow.h"
#include "RingTrace.h"
#include "TempFolder.h"

namespace {

const double kMicrophoneTone = 440;
// A frequency far from the tone and its harmonics: a measure of the noise floor.
const double kQuietFrequency = 1330;
// The file holds what the graph delivered into the ring while the pump ran; what arrives
// between the pump's last turn and the graph's stop stays in the ring for the next file.
const double kDurationTolerance = 0.050;

// The tone's amplitude over a stretch of seconds of the decoded file.
double ToneIn(const RecordedFile& file, double from, double to, double frequency)
{
    return ToneAmplitude(file.mono, static_cast<size_t>(from * 44100), static_cast<size_t>((to - from) * 44100),
                         frequency);
}

void ExpectMicrophoneTone(const RecordedFile& file, double from, double to)
{
    const double tone = ToneIn(file, from, to, kMicrophoneTone);
    const double floor = ToneIn(file, from, to, kQuietFrequency);
    EXPECT_GT(tone, 1000) << "no 440 Hz tone between " << from << " and " << to << " s";
    EXPECT_GT(tone, 20 * floor) << "between " << from << " and " << to << " s";
}

void ExpectMp3Format(const RecordedFile& file)
{
    EXPECT_TRUE(file.infoTag);
    EXPECT_EQ(file.probe.at("codec_name"), "mp3");
    EXPECT_EQ(file.probe.at("sample_rate"), "44100");
    EXPECT_EQ(file.probe.at("channels"), "2");
    EXPECT_EQ(file.probe.at("bit_rate"), "128000");
}

class Recording : public ::testing::Test {
protected:
    MessageBoxRecorder m_boxes;
    TempFolder m_folder;
};

} // namespace

TEST_F(Recording, TheMicrophoneAloneFillsTheFileWithWhatTheGraphDelivered)
{
    RecordingWindow window;
    const std::wstring path = m_folder / L"麦克风.mp3";
    window.TypePath(path);

    DebugOutputCapture ring;
    window.Record();
    EXPECT_EQ(window.State(), 0x06);
    EXPECT_EQ(window.Title(), L"录音中... Larkdeck v1.0");
    EXPECT_EQ(window.Text(window.Control(IDC_RECORD)), L"暂停");
    window.Keep(4.0);
    window.Stop();
    const RingTrace delivered = ReadRingTrace(ring.Texts());
    EXPECT_EQ(window.State(), 0x10);
    EXPECT_EQ(window.Title(), L"录音已停止 Larkdeck v1.0");
    EXPECT_EQ(window.Text(window.Control(IDC_RECORD)), L"录音");

    // The graph holds the microphone alone, on the mixer's first input.
    const size_t devices = window.OnUi([&] { return window.Dialog().m_pCaptureSession->GetDevices().size(); });
    EXPECT_EQ(devices, 1u);
    EXPECT_TRUE(m_boxes.Texts().empty());

    const RecordedFile file = ReadRecordedFile(path, m_folder.Path());
    ASSERT_TRUE(file.decoded) << file.log;
    ExpectMp3Format(file);
    ExpectMicrophoneTone(file, 0.2, file.Seconds() - 0.2);
    std::cout << "graph ran " << window.RecordedSeconds() << " s by the clock and delivered " << delivered.Seconds()
              << " s of PCM; the file holds " << file.Seconds() << " s\n";
    EXPECT_NEAR(file.Seconds(), delivered.Seconds(), kDurationTolerance);
    EXPECT_EQ(delivered.fullWrites, 0);
}
