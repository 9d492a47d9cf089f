// The source alone in a graph, delivering into a test sink: real time by its own clock,
// what the default output plays, time stamps, and Pause, Run and Stop.

#include <gtest/gtest.h>

#include <streams.h>

#include <cmath>
#include <cstdio>

#include "GraphTesting.h"
#include "LoopbackTesting.h"
#include "PacedReader.h"
#include "TestSink.h"

namespace {

const double kFramesPerSecond = 44100;
const long kBufferFrames = 1024;

// The stream time of a frame count, in 100 ns units, rounded down.
REFERENCE_TIME TimeOfFrames(long long frames)
{
    return static_cast<REFERENCE_TIME>(frames * 10000000LL / 44100);
}

double Seconds(const LARGE_INTEGER& from)
{
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - from.QuadPart) / frequency.QuadPart;
}

std::vector<short> Values(const std::vector<ReceivedSample>& samples, size_t first = 0)
{
    std::vector<short> values;
    for (size_t i = first; i < samples.size(); ++i) {
        const auto* begin = reinterpret_cast<const short*>(samples[i].data.data());
        values.insert(values.end(), begin, begin + samples[i].data.size() / 2);
    }
    return values;
}

// Pairs of neighbouring zero values in mono PCM: a tone has none, a hole or a buffer of
// silence has many.
long SilentPairs(const std::vector<short>& mono)
{
    long pairs = 0;
    for (size_t i = 0; i + 1 < mono.size(); ++i) {
        pairs += mono[i] == 0 && mono[i + 1] == 0;
    }
    return pairs;
}

class LoopbackStreamingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.Loaded());
        ASSERT_EQ(S_OK, m_graph.Created());
        m_pSource = m_library.CreateSource();
        ASSERT_NE(nullptr, m_pSource);
        m_pSink = TestSink::Create(S_OK);
        ASSERT_EQ(S_OK, m_graph.Add(m_pSource, L"Source"));
        ASSERT_EQ(S_OK, m_graph.Add(m_pSink, L"Sink"));
        IPin* pOut = PinById(m_pSource, L"Capture");
        ASSERT_NE(nullptr, pOut);
        HRESULT hr = m_graph.Connect(pOut, m_pSink->Pin());
        pOut->Release();
        ASSERT_EQ(S_OK, hr);
    }
    void TearDown() override
    {
        m_graph.Close();
        if (m_pSink != nullptr) {
            m_pSink->Release();
        }
        if (m_pSource != nullptr) {
            m_pSource->Release();
        }
    }

    // Runs the graph, noting the clock just before and just after.
    void Run()
    {
        QueryPerformanceCounter(&m_beforeRun);
        ASSERT_EQ(S_OK, m_graph.Run());
        QueryPerformanceCounter(&m_afterRun);
    }

    // The source's clock starts somewhere inside Run, the first buffer is held while its
    // cushion gathers (for a bounded time), and a buffer leaves when the time of its last
    // frame has passed: so many buffers have come by now, give or take a late one.
    void ExpectBuffersInRealTime(size_t buffers) const
    {
        const double most = Seconds(m_beforeRun) * kFramesPerSecond / kBufferFrames;
        const double least = (Seconds(m_afterRun) - PacedReader::kLongestHoldSeconds) * kFramesPerSecond / kBufferFrames;
        EXPECT_LE(static_cast<double>(buffers), most + 1);
        EXPECT_GE(static_cast<double>(buffers), least - 2);
    }

    // Every sample is one buffer of 1024 frames, stamped from the frame count since `first`.
    static void ExpectContiguousBuffers(const std::vector<ReceivedSample>& samples, size_t from, size_t to,
                                        long long firstFrame)
    {
        for (size_t i = from; i < to; ++i) {
            const ReceivedSample& sample = samples[i];
            const long long frame = firstFrame + static_cast<long long>(i - from) * kBufferFrames;
            ASSERT_EQ(kBufferFrames * 4, static_cast<long>(sample.data.size())) << i;
            ASSERT_EQ(S_OK, sample.timeResult) << i;
            EXPECT_EQ(TimeOfFrames(frame), sample.start) << i;
            EXPECT_EQ(TimeOfFrames(frame + kBufferFrames), sample.stop) << i;
            EXPECT_TRUE(sample.syncPoint) << i;
            EXPECT_EQ(i == from, sample.discontinuity) << i;
        }
    }

    ComApartment m_com;
    LoopbackLibrary m_library;
    TestGraph m_graph;
    IBaseFilter* m_pSource = nullptr;
    TestSink* m_pSink = nullptr;
    LARGE_INTEGER m_beforeRun = {};
    LARGE_INTEGER m_afterRun = {};
};

TEST_F(LoopbackStreamingTest, DeliversSilenceInRealTimeFromTheFirstSecond)
{
    Run();
    Sleep(1000);
    const size_t afterOneSecond = m_pSink->Samples().size();
    ExpectBuffersInRealTime(afterOneSecond);
    const double oneSecond = Seconds(m_beforeRun);
    Sleep(9000);
    const std::vector<ReceivedSample> samples = m_pSink->Samples();
    ExpectBuffersInRealTime(samples.size());
    const double elapsed = Seconds(m_beforeRun);
    std::printf("buffers after %.3f s: %zu; after %.3f s: %zu (real time: %.1f)\n", oneSecond, afterOneSecond, elapsed,
                samples.size(), elapsed * kFramesPerSecond / kBufferFrames);
    EXPECT_NEAR(10.0 * kFramesPerSecond / kBufferFrames, static_cast<double>(samples.size()), 4.0);
    ExpectContiguousBuffers(samples, 0, samples.size(), 0);
    EXPECT_EQ(0, Peak(Values(samples)));
}

TEST_F(LoopbackStreamingTest, DeliversWhatTheDefaultOutputPlays)
{
    PulseTone tone(1000);
    ASSERT_TRUE(tone.Playing());
    Run();
    Sleep(5000);
    const std::vector<ReceivedSample> samples = m_pSink->Samples();
    ASSERT_GT(samples.size(), 200u);
    // Everything from the first buffer on: the tone played before Run, so the first frame
    // captured after it leads the stream, and no frame of it is silence.
    const std::vector<short> values = Values(samples);
    const std::vector<short> left = LeftChannel(values);
    const double frequency = StrongestFrequency(left, kFramesPerSecond);
    const long silentPairs = SilentPairs(left);
    std::printf("tone: %.0f Hz, peak %d, silent pairs %ld of %zu frames\n", frequency, Peak(values), silentPairs,
                left.size());
    EXPECT_NEAR(1000.0, frequency, 2.0);
    EXPECT_NEAR(16383, Peak(values), 1700);
    EXPECT_EQ(0, silentPairs);
    ExpectContiguousBuffers(samples, 0, samples.size(), 0);
}

TEST_F(LoopbackStreamingTest, OneSecondBuffersCarryTheToneWithoutHoles)
{
    m_graph.Close();
    TestGraph graph;
    TestSink* pSink = TestSink::Create(S_OK);
    ASSERT_EQ(S_OK, graph.Add(m_pSource, L"Source"));
    ASSERT_EQ(S_OK, graph.Add(pSink, L"Sink"));
    IPin* pOut = PinById(m_pSource, L"Capture");
    ASSERT_NE(nullptr, pOut);
    IAMBufferNegotiation* pNegotiation = nullptr;
    ASSERT_EQ(S_OK, pOut->QueryInterface(IID_IAMBufferNegotiation, reinterpret_cast<void**>(&pNegotiation)));
    const ALLOCATOR_PROPERTIES oneSecond = {2, 176400, 4, 0};
    EXPECT_EQ(S_OK, pNegotiation->SuggestAllocatorProperties(&oneSecond));
    pNegotiation->Release();
    EXPECT_EQ(S_OK, graph.Connect(pOut, pSink->Pin()));
    pOut->Release();

    PulseTone tone(1000);
    ASSERT_TRUE(tone.Playing());
    ASSERT_EQ(S_OK, graph.Run());
    ASSERT_TRUE(WaitFor([&] { return pSink->Samples().size() >= 5; }, 8000));
    graph.Close();
    const std::vector<ReceivedSample> samples = pSink->Samples();
    pSink->Release();
    // The first buffer waits for the first second captured after Run, so every second, the
    // first one too, is all tone, and the seconds follow each other in stream time.
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "second " << i);
        ASSERT_EQ(176400u, samples[i].data.size());
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * 10000000, samples[i].start);
        const std::vector<short> left = LeftChannel(Values({samples[i]}));
        EXPECT_EQ(0, SilentPairs(left));
        EXPECT_NEAR(1000.0, StrongestFrequency(left, kFramesPerSecond), 2.0);
    }
}

TEST_F(LoopbackStreamingTest, PauseHoldsDeliveryRunGoesOnAndStopStartsTheStreamAgain)
{
    Run();
    Sleep(1000);
    // A buffer already on its way when Pause comes still arrives; then nothing does.
    m_pSink->CloseGate();
    ASSERT_TRUE(m_pSink->WaitUntilBlocked(5000));
    const size_t beforePause = m_pSink->Samples().size();
    ASSERT_TRUE(SUCCEEDED(m_graph.Pause()));
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(VFW_S_CANT_CUE, m_pSource->GetState(0, &state));
    EXPECT_EQ(State_Paused, state);
    m_pSink->OpenGate();
    ASSERT_TRUE(WaitFor([&] { return m_pSink->Samples().size() == beforePause + 1; }));
    Sleep(500);
    const size_t afterPause = m_pSink->Samples().size();
    EXPECT_EQ(beforePause + 1, afterPause);

    Run();
    Sleep(1000);
    std::vector<ReceivedSample> samples = m_pSink->Samples();
    ExpectBuffersInRealTime(samples.size() - afterPause);
    std::printf("before pause %zu buffers, after resuming for 1 s %zu\n", afterPause, samples.size() - afterPause);
    // The stream time goes on from where it stopped: the pause is not part of it.
    ExpectContiguousBuffers(samples, 0, afterPause, 0);
    ExpectContiguousBuffers(samples, afterPause, samples.size(), static_cast<long long>(afterPause) * kBufferFrames);

    // Wine's graph passes through Pause on its way to Stop, and says so.
    ASSERT_TRUE(SUCCEEDED(m_graph.Stop()));
    EXPECT_EQ(S_OK, m_pSource->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    const size_t whenStopped = m_pSink->Samples().size();
    Sleep(300);
    EXPECT_EQ(whenStopped, m_pSink->Samples().size());

    m_pSink->Clear();
    Run();
    Sleep(500);
    samples = m_pSink->Samples();
    ExpectBuffersInRealTime(samples.size());
    ExpectContiguousBuffers(samples, 0, samples.size(), 0);
}

TEST_F(LoopbackStreamingTest, RefusedBufferHoldsDeliveryUntilTheNextRun)
{
    m_pSink->SetReceiveResult(S_FALSE);
    Run();
    Sleep(500);
    EXPECT_EQ(1u, m_pSink->Samples().size());

    m_pSink->SetReceiveResult(S_OK);
    ASSERT_TRUE(SUCCEEDED(m_graph.Pause()));
    Run();
    Sleep(500);
    const std::vector<ReceivedSample> samples = m_pSink->Samples();
    ExpectBuffersInRealTime(samples.size() - 1);
    ExpectContiguousBuffers(samples, 1, samples.size(), kBufferFrames);
}

} // namespace
