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
// The file holds every byte the graph delivered into the ring, give or take an MP3 frame.
const double kDurationTolerance = 0.050;
// What a user hears back against the time between the clicks that started and ended the
// recording: the capture starts within tens of milliseconds of Record, and what is
// under way in the capture filter when the graph stops is lost.
const double kClockTolerance = 0.150;

// The tone's amplitude over a stretch of seconds of the decoded file.
double ToneIn(const RecordedFile& file, double from, double to, double frequency)
{
    return ToneLevel(file.mono, static_cast<size_t>(from * 44100), static_cast<size_t>((to - from) * 44100),
                     frequency);
}

void ExpectMicrophoneTone(const RecordedFile& file, double from, double to)
{
    const double tone = ToneIn(file, from, to, kMicrophoneTone);
    const double floor = ToneIn(file, from, to, kQuietFrequency);
    EXPECT_GT(tone, 1000) << "no 440 Hz tone between " << from << " and " << to << " s";
    EXPECT_GT(tone, 20 * floor) << "between " << from << " and " << to << " s";
}

// The recording lasts as long as it ran by the clock: from the Record clicks to the Pause
// and Stop clicks, each taken at whatever moment within the click its handler ran.
void ExpectClockLength(const RecordedFile& file, const RecordingWindow& window)
{
    EXPECT_GE(file.Seconds(), window.RecordedAtLeast() - kClockTolerance);
    EXPECT_LE(file.Seconds(), window.RecordedAtMost() + kClockTolerance);
}

// The recording holds the time by the clock, and the steady tone runs on without a lost or
// added frame.
void ExpectWholeTake(const RecordedFile& file, const RecordingWindow& window)
{
    ExpectClockLength(file, window);
    EXPECT_EQ(PhaseBreaks(file.mono, 0, file.mono.size(), kMicrophoneTone), 0);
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
    window.Keep(6.0);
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
    std::cout << "graph ran " << window.RecordedAtLeast() << " to " << window.RecordedAtMost()
              << " s by the clock and delivered " << delivered.Seconds()
              << " s of PCM; the file holds " << file.Seconds() << " s\n";
    EXPECT_NEAR(file.Seconds(), delivered.Seconds(), kDurationTolerance);
    EXPECT_EQ(delivered.fullWrites, 0);
    ExpectWholeTake(file, window);
}

// Pause holds the recording and the pump goes on; Record resumes the same recording, and Stop
// while paused completes it. Nothing reaches the ring while paused, and the file holds the
// sound of the three stretches, each whole: as long as they were by the clock, and the steady
// tone broken only where they join.
TEST_F(Recording, PausesKeepTheSoundBeforeAndAfterAndNothingOfThePauses)
{
    RecordingWindow window;
    const std::wstring path = m_folder / L"pause.mp3";
    window.TypePath(path);

    DebugOutputCapture whole;
    window.Record();
    window.Keep(3.5);
    window.Pause();
    EXPECT_EQ(window.State(), 0x0A);
    EXPECT_EQ(window.Title(), L"录音已暂停 Larkdeck v1.0");
    EXPECT_EQ(window.Text(window.Control(IDC_RECORD)), L"录音");
    EXPECT_TRUE(IsWindowEnabled(window.Control(IDC_STOP_RECORD)));
    const RingTrace before = ReadRingTrace(whole.Texts());
    {
        // Once the pause has settled, nothing reaches the ring.
        Sleep(300);
        DebugOutputCapture paused;
        window.Keep(1.2);
        EXPECT_EQ(ReadRingTrace(paused.Texts()).writes, 0);
    }
    window.Record();
    EXPECT_EQ(window.State(), 0x06);
    window.Keep(3.0);
    window.Pause();
    window.Keep(1.5);
    window.Record();
    window.Keep(3.5);
    window.Pause();
    window.Stop();
    EXPECT_EQ(window.State(), 0x10);
    const RingTrace delivered = ReadRingTrace(whole.Texts());
    EXPECT_TRUE(m_boxes.Texts().empty());

    const RecordedFile file = ReadRecordedFile(path, m_folder.Path());
    ASSERT_TRUE(file.decoded) << file.log;
    ExpectMp3Format(file);
    const int breaks = PhaseBreaks(file.mono, 0, file.mono.size(), kMicrophoneTone);
    std::cout << "recorded " << window.RecordedAtLeast() << " to " << window.RecordedAtMost()
              << " s by the clock in three stretches; before the first "
              << "pause " << before.Seconds() << " s delivered, in all " << delivered.Seconds()
              << " s; the file holds " << file.Seconds() << " s with " << breaks << " breaks in the tone\n";
    EXPECT_NEAR(file.Seconds(), delivered.Seconds(), kDurationTolerance);
    ExpectClockLength(file, window);
    const int joins = 2;
    EXPECT_LE(breaks, joins);
    ExpectMicrophoneTone(file, 0.2, before.Seconds() - 0.2);
    ExpectMicrophoneTone(file, before.Seconds() + 0.2, file.Seconds() - 0.2);
}

// The second recording of a run reuses the graph built by the first, opens a new file and a
// new stream and starts a new pump. What the ring holds when Stop is pressed (here a 2 kHz
// tone put there just before) ends the first file; the second starts with an empty ring, so
// nothing put there between the recordings (a 3 kHz tone) reaches it either.
TEST_F(Recording, TheTailOfATakeEndsItsOwnFileAndTheNextStartsWithAnEmptyRing)
{
    RecordingWindow window;
    const std::wstring first = m_folder / L"first.mp3";
    const std::wstring second = m_folder / L"second.mp3";

    window.TypePath(first);
    window.Record();
    struct Graph {
        IBaseFilter* mixer;
        DSAudioGraph* recording;
    };
    const Graph built = window.OnUi([&] {
        return Graph{window.Dialog().m_pMixer, window.Dialog().m_pCaptureSession->GetRecordingGraph()};
    });
    ASSERT_NE(built.mixer, nullptr);
    ASSERT_NE(built.recording, nullptr);
    CQueueBuffer* const ring = built.recording->GetGrabberCallback().GetQueueBuffer();
    window.Keep(3.0);

    const double tailSeconds = 0.5;
    const std::vector<BYTE> tail = MakeStereoTone(2000, tailSeconds);
    window.OnUi([&] {
        ring->Write(tail.data(), static_cast<int>(tail.size()));
        window.Click(IDC_STOP_RECORD);
    });
    EXPECT_EQ(window.State(), 0x10);
    const std::vector<BYTE> between = MakeStereoTone(3000, 0.5);
    window.OnUi([&] { ring->Write(between.data(), static_cast<int>(between.size())); });

    window.TypePath(second);
    window.Record();
    EXPECT_EQ(window.State(), 0x06);
    window.Keep(2.0);
    window.Stop();
    EXPECT_EQ(window.State(), 0x10);
    const Graph reused = window.OnUi([&] {
        return Graph{window.Dialog().m_pMixer, window.Dialog().m_pCaptureSession->GetRecordingGraph()};
    });
    EXPECT_EQ(reused.mixer, built.mixer);
    EXPECT_EQ(reused.recording, built.recording);
    EXPECT_TRUE(m_boxes.Texts().empty());

    const RecordedFile one = ReadRecordedFile(first, m_folder.Path());
    ASSERT_TRUE(one.decoded) << one.log;
    const double end = one.Seconds();
    ExpectMicrophoneTone(one, 0.2, end - tailSeconds - 0.2);
    // The graph may deliver a buffer or two after the tone, before it stops.
    EXPECT_GT(ToneIn(one, end - tailSeconds, end - 0.15, 2000), 10000);
    EXPECT_LT(ToneIn(one, 0.0, end - tailSeconds - 0.15, 2000), 300);

    const RecordedFile two = ReadRecordedFile(second, m_folder.Path());
    ASSERT_TRUE(two.decoded) << two.log;
    ExpectMp3Format(two);
    ExpectMicrophoneTone(two, 0.2, two.Seconds() - 0.2);
    EXPECT_LT(ToneIn(two, 0.0, two.Seconds(), 2000), 300);
    EXPECT_LT(ToneIn(two, 0.0, two.Seconds(), 3000), 300);
}

// Closing the window ends the pump, stops the graph and completes the file, with its Info
// tag, whether the recording was running or paused.
TEST_F(Recording, ClosingTheWindowCompletesTheFile)
{
    const struct {
        const char* what;
        const wchar_t* name;
        bool paused;
    } cases[] = {{"while recording", L"closed-running.mp3", false}, {"while paused", L"closed-paused.mp3", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = m_folder / c.name;
        RingTrace delivered;
        {
            RecordingWindow window;
            window.TypePath(path);
            DebugOutputCapture ring;
            window.Record();
            window.Keep(2.5);
            if (c.paused) {
                window.Pause();
                window.Keep(1.0);
            }
            ASSERT_TRUE(window.Close());
            delivered = ReadRingTrace(ring.Texts());
        }
        const RecordedFile file = ReadRecordedFile(path, m_folder.Path());
        ASSERT_TRUE(file.decoded) << file.log;
        ExpectMp3Format(file);
        ExpectMicrophoneTone(file, 0.2, file.Seconds() - 0.2);
        EXPECT_NEAR(file.Seconds(), delivered.Seconds(), kDurationTolerance);
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// Stop or close right after Record, before the new pump thread may have run: each waits for
// that pump, which ends without touching what they release, and the file is complete.
TEST_F(Recording, StopOrCloseAtOnceAfterRecordWaitForThePump)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::wstring stopped = m_folder / (L"stopped-" + std::to_wstring(round) + L".mp3");
        const std::wstring closed = m_folder / (L"closed-" + std::to_wstring(round) + L".mp3");
        {
            RecordingWindow window;
            window.TypePath(stopped);
            window.OnUi([&] {
                window.Click(IDC_RECORD);
                window.Click(IDC_STOP_RECORD);
            });
            EXPECT_EQ(window.State(), 0x10);
            window.TypePath(closed);
            window.OnUi([&] {
                window.Click(IDC_RECORD);
                PostMessageW(window.Window(), WM_CLOSE, 0, 0);
            });
            ASSERT_TRUE(window.Close());
        }
        for (const std::wstring& path : {stopped, closed}) {
            const std::string bytes = TempFolder::Contents(path);
            EXPECT_TRUE(bytes.size() > 40 && bytes.compare(36, 4, "Info") == 0) << "no complete file";
        }
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}
