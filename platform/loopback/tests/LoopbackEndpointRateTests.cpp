// The source on a default output whose mix format is 48000 Hz float: it still delivers
// 44100 Hz PCM, at the pitch that was played. The test makes a 48000 Hz null sink the
// default output of the test PulseAudio before this process first touches audio, and puts
// the usual default back afterwards.

#include <gtest/gtest.h>

#include <streams.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "GraphTesting.h"
#include "LoopbackTesting.h"
#include "TestSink.h"

namespace {

// The default render endpoint's mix format: its rate, and whether its samples are floats
// (rate 0 when it cannot be read).
struct MixFormat {
    DWORD rate = 0;
    bool floats = false;
};

MixFormat DefaultOutputFormat()
{
    IMMDeviceEnumerator* pEnumerator = nullptr;
    IMMDevice* pDevice = nullptr;
    IAudioClient* pClient = nullptr;
    WAVEFORMATEX* pFormat = nullptr;
    MixFormat mix;
    if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                   reinterpret_cast<void**>(&pEnumerator))) &&
        SUCCEEDED(pEnumerator->GetDefaultAudioEndpoint(eRender, eConsole, &pDevice)) &&
        SUCCEEDED(pDevice->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&pClient))) &&
        SUCCEEDED(pClient->GetMixFormat(&pFormat))) {
        mix.rate = pFormat->nSamplesPerSec;
        mix.floats = pFormat->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
                     (pFormat->wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
                      IsEqualGUID(reinterpret_cast<WAVEFORMATEXTENSIBLE*>(pFormat)->SubFormat, MEDIASUBTYPE_IEEE_FLOAT));
        CoTaskMemFree(pFormat);
    }
    if (pClient != nullptr) {
        pClient->Release();
    }
    if (pDevice != nullptr) {
        pDevice->Release();
    }
    if (pEnumerator != nullptr) {
        pEnumerator->Release();
    }
    return mix;
}

class Output48kTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string output;
        ASSERT_EQ(0, Pactl("load-module module-null-sink sink_name=LarkSpeakers48k rate=48000 "
                           "sink_properties=device.description=LarkSpeakers48k",
                           &output))
            << output;
        m_module = std::atoi(output.c_str());
        ASSERT_EQ(0, Pactl("set-default-sink LarkSpeakers48k", &output)) << output;
    }
    void TearDown() override
    {
        std::string output;
        EXPECT_EQ(0, Pactl("set-default-sink LarkSpeakers", &output)) << output;
        if (m_module > 0) {
            EXPECT_EQ(0, Pactl("unload-module " + std::to_string(m_module), &output)) << output;
        }
    }

    int m_module = 0;
};

TEST_F(Output48kTest, DeliversThePlayedPitchAt44100Hz)
{
    ComApartment com;
    const MixFormat mix = DefaultOutputFormat();
    ASSERT_EQ(48000u, mix.rate);
    ASSERT_TRUE(mix.floats);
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

    PulseTone tone(1000);
    ASSERT_TRUE(tone.Playing());
    ASSERT_EQ(S_OK, graph.Run());
    Sleep(5000);
    graph.Close();
    const std::vector<ReceivedSample> samples = pSink->Samples();
    pSink->Release();
    pSource->Release();

    ASSERT_GT(samples.size(), 200u);
    std::vector<short> values;
    for (size_t i = samples.size() - 86; i < samples.size(); ++i) {
        const auto* begin = reinterpret_cast<const short*>(samples[i].data.data());
        values.insert(values.end(), begin, begin + samples[i].data.size() / 2);
    }
    const double frequency = StrongestFrequency(LeftChannel(values), 44100);
    std::printf("48000 Hz output: %zu buffers in 5 s, tone %.0f Hz, peak %d\n", samples.size(), frequency,
                Peak(values));
    // Read as if it were 44100 Hz, the tone would come out at 919 Hz.
    EXPECT_NEAR(1000.0, frequency, 2.0);
    EXPECT_NEAR(16383, Peak(values), 1700);
}

} // namespace
