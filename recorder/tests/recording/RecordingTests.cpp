// Recordings through the real main window with the test PulseAudio: the buttons clicked as a
// user clicks them, every file decoded by ffmpeg and judged by its spectrum and length.
// Under Wine every recording device is microphone-only, so the program records the test
// microphone (a 440 Hz tone) alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "DSCaptureSession.h"
#include "DebugOutputCapture.h"
#include "MessageBoxRecorder.h"
#include "RecordedFile.h"
#include "RecordingWindow.h"
#include "RingTrace.h"
#include "SinkTone.h"
#include "TempFolder.h"

namespace {

const double kMicrophoneTone = 440;
// A frequency far from the tone and its harmonics: a measure of the noise floor.
const double kQuietFrequency = 1330;
// The file holds every byte the graph delivered into the ring, give or take an MP3 frame.
const double kDurationTolerance = 0.050;
// What a user hears back against the time between the clicks that started and ended the
// recording.
const double kClockTolerance = 0.050;
// One capture buffer: 1323 frames.
const double kCaptureBufferSeconds = 0.030;

// The seconds a window recorded by the clock (see RecordingWindow), so far or in one take.
struct TakeClock {
    double atLeast;
    double atMost;

    static TakeClock Of(const RecordingWindow& window)
    {
        return TakeClock{window.RecordedAtLeast(), window.RecordedAtMost()};
    }
    TakeClock operator-(const TakeClock& earlier) const
    {
        return TakeClock{atLeast - earlier.atLeast, atMost - earlier.atMost};
    }
};

double Decibels(double level, double reference)
{
    return 20 * std::log10(std::max(level, 1e-3) / reference);
}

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
void ExpectClockLength(const RecordedFile& file, const TakeClock& clock)
{
    EXPECT_GE(file.Seconds(), clock.atLeast - kClockTolerance);
    EXPECT_LE(file.Seconds(), clock.atMost + kClockTolerance);
}

// Where the microphone's sound begins: a take opens with silence for as long as its device
// took to capture after the Record click, and a tone that steps in from silence shows in
// every frequency of the window around the step.
size_t SoundOnset(const RecordedFile& file)
{
    size_t n = 0;
    while (n < file.mono.size() && std::abs(file.mono[n]) < 1000)
        ++n;
    return n;
}

// Places where the steady tone jumps in phase, from where it begins.
int ToneBreaks(const RecordedFile& file)
{
    const size_t onset = SoundOnset(file);
    return PhaseBreaks(file.mono, onset, file.mono.size() - onset, kMicrophoneTone);
}

// The recording holds the time by the clock, and the steady tone runs on without a lost or
// added frame.
void ExpectWholeTake(const RecordedFile& file, const RecordingWindow& window)
{
    ExpectClockLength(file, TakeClock::Of(window));
    EXPECT_EQ(ToneBreaks(file), 0);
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
// while paused completes it. Nothing captured while paused reaches the ring, and the file
// holds the sound of the three stretches, each whole: as long as they were by the clock, and
// the steady tone broken only where they join.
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
    const TakeClock firstStretch = TakeClock::Of(window);
    // What reaches the ring while paused was captured before the click: the first stretch
    // holds its time by the clock, give or take one capture buffer, and nothing of the pause.
    window.Keep(1.2);
    const RingTrace before = ReadRingTrace(whole.Texts());
    EXPECT_GE(before.Seconds(), firstStretch.atLeast - kCaptureBufferSeconds);
    EXPECT_LE(before.Seconds(), firstStretch.atMost + kCaptureBufferSeconds);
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
    const int breaks = ToneBreaks(file);
    std::cout << "recorded " << window.RecordedAtLeast() << " to " << window.RecordedAtMost()
              << " s by the clock in three stretches; before the first "
              << "pause " << before.Seconds() << " s delivered, in all " << delivered.Seconds()
              << " s; the file holds " << file.Seconds() << " s with " << breaks << " breaks in the tone\n";
    EXPECT_NEAR(file.Seconds(), delivered.Seconds(), kDurationTolerance);
    ExpectClockLength(file, TakeClock::Of(window));
    const int joins = 2;
    EXPECT_LE(breaks, joins);
    ExpectMicrophoneTone(file, 0.2, before.Seconds() - 0.2);
    ExpectMicrophoneTone(file, before.Seconds() + 0.2, file.Seconds() - 0.2);
}

// Two takes in one window, as a user makes them: the first ends with a 1000 Hz tone added to
// the microphone for its last second and taken away right after Stop, and a 2500 Hz tone plays
// in the microphone between the takes. The second take holds nothing captured before its
// Record click: neither tone in the first 100 ms of its sound. The first keeps its tone up to its Stop
// click, and each holds the time between its clicks.
TEST_F(Recording, ATakeHoldsNothingCapturedBeforeItsRecordClick)
{
    const double endTone = 1000;
    const double gapTone = 2500;
    RecordingWindow window;
    const std::wstring first = m_folder / L"first.mp3";
    const std::wstring second = m_folder / L"second.mp3";

    window.TypePath(first);
    window.Record();
    window.Keep(1.0);
    auto playing = std::make_unique<SinkTone>("LarkMic", static_cast<int>(endTone));
    ASSERT_TRUE(playing->Playing());
    window.Keep(1.0);
    window.Stop();
    playing->Stop();
    playing = std::make_unique<SinkTone>("LarkMic", static_cast<int>(gapTone));
    ASSERT_TRUE(playing->Playing());
    EXPECT_EQ(window.State(), 0x10);
    const TakeClock firstClock = TakeClock::Of(window);
    window.Keep(3.5);
    playing.reset();

    window.TypePath(second);
    window.Record();
    EXPECT_EQ(window.State(), 0x06);
    window.Keep(1.0);
    window.Stop();
    EXPECT_EQ(window.State(), 0x10);
    const TakeClock secondClock = TakeClock::Of(window) - firstClock;
    EXPECT_TRUE(m_boxes.Texts().empty());

    const RecordedFile one = ReadRecordedFile(first, m_folder.Path());
    ASSERT_TRUE(one.decoded) << one.log;
    const RecordedFile two = ReadRecordedFile(second, m_folder.Path());
    ASSERT_TRUE(two.decoded) << two.log;
    ExpectMp3Format(two);

    const ToneSpan ending = FindToneSpan(one.mono, endTone);
    // The first 100 ms of sound the take's device delivered.
    const size_t onset = SoundOnset(two);
    const size_t opening = 4410;
    const double microphone = ToneAmplitude(two.mono, onset, opening, kMicrophoneTone);
    const double stale = ToneAmplitude(two.mono, onset, opening, endTone);
    const double gap = ToneAmplitude(two.mono, onset, opening, gapTone);
    std::cout << "first take " << one.Seconds() << " s against " << firstClock.atLeast << " to "
              << firstClock.atMost << " s by the clock, its 1000 Hz tone from " << ending.begin << " to "
              << ending.end << " s; second take " << two.Seconds() << " s against " << secondClock.atLeast
              << " to " << secondClock.atMost << " s, the first 100 ms of its sound (from " << onset / 44100.0
              << " s): 440 Hz " << microphone << ", 1000 Hz "
              << stale << " (" << Decibels(stale, microphone) << " dB), 2500 Hz " << gap << " ("
              << Decibels(gap, microphone) << " dB)\n";

    ExpectClockLength(one, firstClock);
    ExpectClockLength(two, secondClock);
    ExpectMicrophoneTone(one, 0.2, one.Seconds() - 0.2);
    ExpectMicrophoneTone(two, 0.2, two.Seconds() - 0.2);
    // The tone reached the capture for the last second before Stop: the take keeps it to its
    // end, give or take one capture buffer and half a measuring window.
    ASSERT_GT(ending.end, 0) << "no 1000 Hz tone in the first take";
    EXPECT_GE(ending.end, one.Seconds() - kCaptureBufferSeconds - 0.005);
    EXPECT_GT(microphone, 1000);
    EXPECT_LE(Decibels(stale, microphone), -50);
    EXPECT_LE(Decibels(gap, microphone), -50);
    EXPECT_LT(ToneLevel(two.mono, 0, two.mono.size(), endTone), 100);
    EXPECT_LT(ToneLevel(two.mono, 0, two.mono.size(), gapTone), 100);
}

// A take paused and then stopped keeps what was captured up to its Pause click, as a take
// stopped at once keeps what was captured up to its Stop click: the time between the Record
// and Pause clicks, give or take one capture buffer.
TEST_F(Recording, APausedTakeStoppedKeepsWhatWasCapturedUpToItsPause)
{
    RecordingWindow window;
    for (int take = 0; take < 4; ++take) {
        SCOPED_TRACE("take " + std::to_string(take + 1));
        const std::wstring path = m_folder / (L"paused-" + std::to_wstring(take) + L".mp3");
        const TakeClock before = TakeClock::Of(window);
        window.TypePath(path);
        window.Record();
        window.Keep(1.0);
        window.Pause();
        window.Keep(0.3);
        window.Stop();
        EXPECT_EQ(window.State(), 0x10);
        const TakeClock clock = TakeClock::Of(window) - before;
        const RecordedFile file = ReadRecordedFile(path, m_folder.Path());
        ASSERT_TRUE(file.decoded) << file.log;
        std::cout << "paused take " << take + 1 << ": " << file.Seconds() << " s against " << clock.atLeast << " to "
                  << clock.atMost << " s by the clock\n";
        EXPECT_GE(file.Seconds(), clock.atLeast - kCaptureBufferSeconds);
        EXPECT_LE(file.Seconds(), clock.atMost + kClockTolerance);
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// Take after take in one window, each holds the time between its clicks: the first, on a
// graph built for it, and every later one alike.
TEST_F(Recording, EveryTakeOfAWindowHoldsTheTimeBetweenItsClicks)
{
    const int takes = 20;
    RecordingWindow window;
    std::vector<TakeClock> clocks;
    for (int take = 0; take < takes; ++take) {
        const TakeClock before = TakeClock::Of(window);
        window.TypePath(m_folder / (L"take-" + std::to_wstring(take) + L".mp3"));
        window.Record();
        window.Keep(1.0);
        window.Stop();
        clocks.push_back(TakeClock::Of(window) - before);
        window.Keep(0.3);
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
    for (int take = 0; take < takes; ++take) {
        SCOPED_TRACE("take " + std::to_string(take + 1));
        const RecordedFile file = ReadRecordedFile(m_folder / (L"take-" + std::to_wstring(take) + L".mp3"),
                                                   m_folder.Path());
        ASSERT_TRUE(file.decoded) << file.log;
        const TakeClock& clock = clocks[take];
        std::cout << "take " << take + 1 << ": " << file.Seconds() << " s against " << clock.atLeast << " to "
                  << clock.atMost << " s by the clock, "
                  << 1000 * (file.Seconds() - (clock.atLeast + clock.atMost) / 2) << " ms off the middle\n";
        ExpectClockLength(file, clock);
        EXPECT_EQ(ToneBreaks(file), 0);
    }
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
// that pump, which ends without touching what they release. The file is complete, or, when
// no sound came in the moment the take lasted, there is none (and Stop says so).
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
            if (!TempFolder::Exists(path))
                continue;
            const std::string bytes = TempFolder::Contents(path);
            EXPECT_TRUE(bytes.size() > 40 && bytes.compare(36, 4, "Info") == 0) << "no complete file";
        }
        const std::wstring noSound = L"这次录音没有录到任何声音,请检查麦克风。\n文件 " + stopped +
                                     L" 没有写入,保持录音前的样子。";
        for (const std::wstring& text : m_boxes.Texts())
            EXPECT_EQ(text, noSound);
        EXPECT_EQ(m_boxes.Texts().empty(), TempFolder::Exists(stopped));
        m_boxes.Clear();
    }
}
