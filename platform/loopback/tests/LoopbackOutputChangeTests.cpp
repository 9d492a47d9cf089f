// The source while the default output changes under it: the output it records is unloaded
// and another one, with a tone playing into it, becomes the default. The test makes both
// outputs itself in the test PulseAudio, makes them the default in turn and puts the usual
// default back afterwards; no other test relying on the default output runs meanwhile.

#include <gtest/gtest.h>

#include <streams.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "GraphTesting.h"
#include "LoopbackTesting.h"
#include "TestSink.h"

namespace {

const size_t kBufferFrames = 1024;
const double kBuffersPerSecond = 44100.0 / kBufferFrames;

// A null sink of the test PulseAudio, unloaded when destroyed unless already gone.
class PulseSink {
public:
    explicit PulseSink(const std::string& name)
    {
        std::string output;
        if (Pactl("load-module module-null-sink norewinds=1 sink_name=" + name +
                      " sink_properties=device.description=" + name,
                  &output) == 0) {
            m_module = std::atoi(output.c_str());
        }
    }
    ~PulseSink() { Unload(); }
    PulseSink(const PulseSink&) = delete;
    PulseSink& operator=(const PulseSink&) = delete;

    bool Loaded() const { return m_module > 0; }
    bool Unload()
    {
        const bool unloaded = m_module > 0 && Pactl("unload-module " + std::to_string(m_module)) == 0;
        m_module = 0;
        return unloaded;
    }

private:
    int m_module = 0;
};

// Whether a buffer of 16-bit stereo carries the 1000 Hz tone (no silence in it).
bool CarriesTheTone(const ReceivedSample& sample)
{
    const auto* begin = reinterpret_cast<const short*>(sample.data.data());
    const std::vector<short> values(begin, begin + sample.data.size() / 2);
    const std::vector<short> left = LeftChannel(values);
    return Peak(values) > 8000 && std::abs(StrongestFrequency(left, 44100) - 1000) <= 20;
}

class LoopbackOutputChangeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        std::string output;
        EXPECT_EQ(0, Pactl("set-default-sink LarkSpeakers", &output)) << output;
    }
};

TEST_F(LoopbackOutputChangeTest, RecordsTheNewDefaultOutputWithinASecondWhenTheOldOneGoesAway)
{
    PulseSink first("LarkLoopbackFirst");
    PulseSink second("LarkLoopbackSecond");
    ASSERT_TRUE(first.Loaded());
    ASSERT_TRUE(second.Loaded());
    ASSERT_EQ(0, Pactl("set-default-sink LarkLoopbackFirst"));

    ComApartment com;
    LoopbackLibrary library;
    ASSERT_TRUE(library.Loaded());
    TestGraph graph;
    IBaseFilter* pSource = library.CreateSource();
    ASSERT_NE(nullptr, pSource);
    TestSink* pSink = TestSink::Create(S_OK);
    graph.Add(pSource, L"Source");
    graph.Add(pSink, L"Sink");
    IPin* pOut = PinById(pSource, L"Capture");
    ASSERT_NE(nullptr, pOut);
    EXPECT_EQ(S_OK, graph.Connect(pOut, pSink->Pin()));
    pOut->Release();

    ASSERT_EQ(S_OK, graph.Run());
    Sleep(2000);
    // The tone plays into the second output only; it becomes the default and the first goes.
    std::string output;
    ASSERT_EQ(0, Pactl("load-module module-sine sink=LarkLoopbackSecond frequency=1000", &output)) << output;
    const int tone = std::atoi(output.c_str());
    ASSERT_EQ(0, Pactl("set-default-sink LarkLoopbackSecond"));
    const size_t buffersBefore = pSink->Samples().size();
    EXPECT_TRUE(first.Unload());
    Sleep(3000);
    graph.Close();
    Pactl("unload-module " + std::to_string(tone));
    const std::vector<ReceivedSample> samples = pSink->Samples();
    const size_t ends = pSink->EndOfStreamThreads().size();
    pSink->Release();
    pSource->Release();

    size_t firstTone = samples.size();
    for (size_t i = buffersBefore; i < samples.size() && firstTone == samples.size(); ++i) {
        if (CarriesTheTone(samples[i])) {
            firstTone = i;
        }
    }
    size_t toneBuffers = 0;
    for (size_t i = firstTone; i < samples.size(); ++i) {
        toneBuffers += CarriesTheTone(samples[i]);
    }
    std::printf("output changed after buffer %zu: the tone from buffer %zu (%.2f s later), %zu of the %zu buffers "
                "after it carry it; %zu ends of stream\n",
                buffersBefore, firstTone, (static_cast<double>(firstTone) - buffersBefore) / kBuffersPerSecond,
                toneBuffers, samples.size() - firstTone, ends);
    EXPECT_EQ(0u, ends);
    // Within a second of the change, and the stream went on in real time meanwhile.
    ASSERT_LT(firstTone, samples.size());
    EXPECT_LE(static_cast<double>(firstTone - buffersBefore), kBuffersPerSecond);
    EXPECT_NEAR(5 * kBuffersPerSecond, static_cast<double>(samples.size()), 0.5 * kBuffersPerSecond);
    // From then on the new output's sound, each buffer but the one it began in.
    EXPECT_GE(toneBuffers + 1, samples.size() - firstTone);
}

} // namespace
