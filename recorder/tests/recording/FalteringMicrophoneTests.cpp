// Takes through the real main window while the test microphone falters as real devices do:
// its sink suspended for two seconds (nothing delivered meanwhile), or Wine's capture thread
// held up (what it captured meanwhile lost). Tones that start and stop at known moments mark
// the clicks; where they lie in the decoded file is measured against the clicks' own moments.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "HeldCaptureThreads.h"
#include "LoopbackTesting.h"
#include "MessageBoxRecorder.h"
#include "RecordedFile.h"
#include "RecordingWindow.h"
#include "SinkTone.h"
#include "TempFolder.h"

namespace {

const double kMicrophoneTone = 440;
const int kAfterStopTone = 1000;
const int kDuringPauseTone = 1000;
const int kAfterResumeTone = 2500;
// The take lasts the time between its clicks.
const double kLengthTolerance = 0.100;
// What a take may hold of what was captured outside its clicks, or lose within them.
const double kCutTolerance = 0.050;
// A null sink renders in 50 ms blocks: a tone changes up to a block after its command.
const double kRenderBlock = 0.050;

// The moments just before a step and just after it returned.
struct Moment {
    double sent;
    double returned;
};

template <typename Step>
Moment Timed(Step step)
{
    Moment moment;
    moment.sent = RecordingWindow::Now();
    step();
    moment.returned = RecordingWindow::Now();
    return moment;
}

// The microphone's sink suspended while alive; resumed when it ends, whatever the test did.
class SuspendedMicrophone {
public:
    SuspendedMicrophone() : m_at(Timed([] { EXPECT_EQ(Pactl("suspend-sink LarkMic 1"), 0); })) {}
    ~SuspendedMicrophone() { Resume(); }
    SuspendedMicrophone(const SuspendedMicrophone&) = delete;
    SuspendedMicrophone& operator=(const SuspendedMicrophone&) = delete;

    Moment Resume()
    {
        if (!m_resumed)
            m_resumedAt = Timed([] { EXPECT_EQ(Pactl("suspend-sink LarkMic 0"), 0); });
        m_resumed = true;
        return m_resumedAt;
    }
    Moment SuspendedAt() const { return m_at; }

private:
    Moment m_at;
    Moment m_resumedAt = {0, 0};
    bool m_resumed = false;
};

// Stretches of the file where a tone is missing: runs of 10 ms windows in which its amplitude
// stays under a tenth of its strongest, as seconds from the file's start.
struct Span {
    double begin;
    double end;
    double Length() const { return end - begin; }
};

std::vector<Span> ToneGaps(const std::vector<short>& mono, double frequency)
{
    const size_t window = 441;
    std::vector<double> levels;
    for (size_t at = 0; at + window <= mono.size(); at += window)
        levels.push_back(ToneAmplitude(mono, at, window, frequency));
    const double quiet = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end()) / 10;
    std::vector<Span> gaps;
    const double seconds = window / 44100.0;
    for (size_t n = 0; n < levels.size(); ++n) {
        if (levels[n] >= quiet)
            continue;
        if (n > 0 && levels[n - 1] < quiet)
            gaps.back().end = (n + 1) * seconds;
        else
            gaps.push_back(Span{n * seconds, (n + 1) * seconds});
    }
    return gaps;
}

// The seconds of the file in which a tone is present: 10 ms windows where its amplitude
// reaches a quarter of the microphone's.
double ToneSeconds(const RecordedFile& file, double frequency, double microphone)
{
    const size_t window = 441;
    double seconds = 0;
    for (size_t at = 0; at + window <= file.mono.size(); at += window)
        if (ToneAmplitude(file.mono, at, window, frequency) >= microphone / 4)
            seconds += window / 44100.0;
    return seconds;
}

// The microphone's tone in the take's first second, after its start.
double MicrophoneLevel(const RecordedFile& file)
{
    return ToneLevel(file.mono, static_cast<size_t>(44100 * 0.3), static_cast<size_t>(44100 * 0.5), kMicrophoneTone);
}

class FalteringMicrophone : public ::testing::Test {
protected:
    MessageBoxRecorder m_boxes;
    TempFolder m_folder;
};

} // namespace

// Suspended 1 s into a take and resumed 2 s later, the microphone delivers nothing for those
// 2 s: the take holds them as silence where they happened, lasts the time between its clicks,
// and Stop keeps nothing captured after its click (a second tone starts just before it).
TEST_F(FalteringMicrophone, AStallIsHeldAsSilenceOfItsLengthWhereItHappened)
{
    RecordingWindow window;
    const std::wstring path = m_folder / L"stalled.mp3";
    window.TypePath(path);
    const Moment record = Timed([&] { window.Record(); });
    ASSERT_EQ(window.State(), 0x06);
    window.Keep(1.0);
    Moment suspended, resumed;
    {
        SuspendedMicrophone stall;
        suspended = stall.SuspendedAt();
        window.Keep(2.0);
        resumed = stall.Resume();
    }
    window.Keep(2.0);
    SinkTone afterStop("LarkMic", kAfterStopTone);
    ASSERT_TRUE(afterStop.Playing());
    const double toneLoaded = RecordingWindow::Now();
    const Moment stop = Timed([&] { window.Stop(); });
    afterStop.Stop();
    EXPECT_EQ(window.State(), 0x10);
    EXPECT_TRUE(m_boxes.Texts().empty());

    const RecordedFile file = ReadRecordedFile(path, m_folder.Path());
    ASSERT_TRUE(file.decoded) << file.log;
    // The file's end is the Stop click's moment: a moment of the file, in the clicks' time.
    const auto fileToClock = [&](double inFile) { return stop.sent + inFile - file.Seconds(); };
    const std::vector<Span> gaps = ToneGaps(file.mono, kMicrophoneTone);
    const auto longest = std::max_element(gaps.begin(), gaps.end(),
                                          [](const Span& a, const Span& b) { return a.Length() < b.Length(); });
    const double microphone = MicrophoneLevel(file);
    const double afterStopSeconds = ToneSeconds(file, kAfterStopTone, microphone);
    std::cout << "take " << file.Seconds() << " s against " << stop.sent - record.returned << " to "
              << stop.returned - record.sent << " s between the clicks; suspended " << suspended.sent - record.sent
              << " to " << suspended.returned - record.sent << " s after Record, resumed "
              << resumed.sent - record.sent << " to " << resumed.returned - record.sent << " s; ";
    if (longest != gaps.end())
        std::cout << "longest silence " << longest->begin << " to " << longest->end << " s of the file, "
                  << fileToClock(longest->begin) - record.sent << " to " << fileToClock(longest->end) - record.sent
                  << " s after Record by the Stop click; ";
    std::cout << afterStopSeconds << " s of the tone started " << stop.sent - toneLoaded
              << " s before the Stop click\n";

    EXPECT_GE(file.Seconds(), stop.sent - record.returned - kLengthTolerance);
    EXPECT_LE(file.Seconds(), stop.returned - record.sent + kLengthTolerance);
    ASSERT_NE(longest, gaps.end()) << "no silence in the take";
    EXPECT_NEAR(longest->Length(), resumed.sent - suspended.returned, kLengthTolerance);
    EXPECT_GE(fileToClock(longest->begin), suspended.sent - kLengthTolerance);
    EXPECT_LE(fileToClock(longest->begin), suspended.returned + kRenderBlock + kLengthTolerance);
    EXPECT_GE(fileToClock(longest->end), resumed.sent - kLengthTolerance);
    EXPECT_LE(fileToClock(longest->end), resumed.returned + kRenderBlock + kLengthTolerance);
    EXPECT_LE(afterStopSeconds, stop.returned - toneLoaded + kCutTolerance);
}

// Wine's capture thread held up for 300 ms in the middle of a take loses what the microphone
// captured meanwhile: the pause and the resume after it still cut at their clicks. A tone
// plays through the pause only, another from just before the resume to just before the Stop.
TEST_F(FalteringMicrophone, FramesLostByTheCaptureFilterMoveNeitherThePauseNorTheResume)
{
    RecordingWindow window;
    const std::wstring path = m_folder / L"held.mp3";
    window.TypePath(path);
    const Moment record = Timed([&] { window.Record(); });
    ASSERT_EQ(window.State(), 0x06);
    window.Keep(1.0);
    {
        HeldCaptureThreads held;
        ASSERT_GT(held.Count(), 0u) << "no thread of Wine's capture filter";
        Sleep(300);
    }
    window.Keep(0.7);
    const Moment pause = Timed([&] { window.Pause(); });
    ASSERT_EQ(window.State(), 0x0A);
    auto duringPause = std::make_unique<SinkTone>("LarkMic", kDuringPauseTone);
    ASSERT_TRUE(duringPause->Playing());
    window.Keep(0.5);
    duringPause.reset();
    SinkTone afterResume("LarkMic", kAfterResumeTone);
    ASSERT_TRUE(afterResume.Playing());
    const Moment resume = Timed([&] { window.Record(); });
    ASSERT_EQ(window.State(), 0x06);
    window.Keep(1.0);
    const Moment ended = Timed([&] { afterResume.Stop(); });
    const Moment stop = Timed([&] { window.Stop(); });
    EXPECT_EQ(window.State(), 0x10);
    EXPECT_TRUE(m_boxes.Texts().empty());

    const RecordedFile file = ReadRecordedFile(path, m_folder.Path());
    ASSERT_TRUE(file.decoded) << file.log;
    const double microphone = MicrophoneLevel(file);
    const double pauseKept = ToneSeconds(file, kDuringPauseTone, microphone);
    const double resumeKept = ToneSeconds(file, kAfterResumeTone, microphone);
    const double atLeast = (pause.sent - record.returned) + (stop.sent - resume.returned);
    const double atMost = (pause.returned - record.sent) + (stop.returned - resume.sent);
    std::cout << "take " << file.Seconds() << " s against " << atLeast << " to " << atMost
              << " s between the clicks; " << pauseKept << " s of the pause's tone; the tone after Resume "
              << resumeKept << " s against " << ended.sent - resume.returned << " to " << ended.returned - resume.sent
              << " s from the Resume click to its end\n";

    EXPECT_GE(file.Seconds(), atLeast - kLengthTolerance);
    EXPECT_LE(file.Seconds(), atMost + kLengthTolerance);
    EXPECT_LE(pauseKept, kCutTolerance);
    EXPECT_GE(resumeKept, ended.sent - resume.returned - kCutTolerance);
    EXPECT_LE(resumeKept, ended.returned + kRenderBlock - resume.sent + kCutTolerance);
}

// Stop while the microphone delivers nothing: Stop does not wait for sound that will not
// come, and the take lasts up to its click, silent from the stall on.
TEST_F(FalteringMicrophone, StopDuringAStallEndsTheTakeAtItsClickInSilence)
{
    RecordingWindow window;
    const std::wstring path = m_folder / L"stopped-stalled.mp3";
    window.TypePath(path);
    const Moment record = Timed([&] { window.Record(); });
    ASSERT_EQ(window.State(), 0x06);
    window.Keep(1.0);
    Moment suspended, stop;
    {
        SuspendedMicrophone stall;
        suspended = stall.SuspendedAt();
        window.Keep(1.0);
        stop = Timed([&] { window.Stop(); });
    }
    EXPECT_EQ(window.State(), 0x10);
    EXPECT_TRUE(m_boxes.Texts().empty());

    const RecordedFile file = ReadRecordedFile(path, m_folder.Path());
    ASSERT_TRUE(file.decoded) << file.log;
    const std::vector<Span> gaps = ToneGaps(file.mono, kMicrophoneTone);
    std::cout << "take " << file.Seconds() << " s against " << stop.sent - record.returned << " to "
              << stop.returned - record.sent << " s between the clicks, suspended " << suspended.sent - record.sent
              << " to " << suspended.returned - record.sent << " s after Record; ";
    if (!gaps.empty())
        std::cout << "its last silence from " << gaps.back().begin << " to " << gaps.back().end << " s";
    std::cout << "\n";

    EXPECT_GE(file.Seconds(), stop.sent - record.returned - kLengthTolerance);
    EXPECT_LE(file.Seconds(), stop.returned - record.sent + kLengthTolerance);
    ASSERT_FALSE(gaps.empty()) << "no silence in the take";
    // Silent from the stall to the end, give or take an MP3 frame's decoding at the end.
    EXPECT_NEAR(gaps.back().end, file.Seconds(), 0.030);
    EXPECT_NEAR(gaps.back().Length(), stop.sent - suspended.returned, kLengthTolerance);
}
