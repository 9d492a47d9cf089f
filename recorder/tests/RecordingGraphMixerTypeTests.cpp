// These tests run beside a stand-in "Crellan.dll" that records every SetMediaType call its
// filter object receives: from its input pins as they connect, and straight from the
// recorder.

#include <gtest/gtest.h>

#include <streams.h>

#include <functional>
#include <string>
#include <vector>

#include "CaptureTestIds.h"
#include "CaptureTesting.h"
#include "DSCaptureSession.h"
#include "MessageBoxRecorder.h"
#include "MixerTypeRecord.h"
#include "PcmBytes.h"

namespace {

const CaptureFormat kCaptureFormat = {44100, 16, 2};

struct Call {
    PIN_DIRECTION direction;
    int pin;
    bool outputConnected;
    std::vector<BYTE> format;

    bool operator==(const Call& other) const
    {
        return direction == other.direction && pin == other.pin && outputConnected == other.outputConnected &&
               format == other.format;
    }
};

void PrintTo(const Call& call, std::ostream* os)
{
    *os << (call.direction == PINDIR_INPUT ? "input " : "output ") << call.pin
        << (call.outputConnected ? ", output connected" : "") << ", " << call.format.size() << "-byte format";
    if (call.format.size() >= 16)
        *os << " at " << reinterpret_cast<const WAVEFORMATEX*>(call.format.data())->nSamplesPerSec << " Hz";
}

std::vector<Call> CallsOf(IBaseFilter* mixer)
{
    std::vector<Call> calls;
    ComPtr<IMixerTypeRecord> record;
    EXPECT_EQ(mixer->QueryInterface(IID_IMixerTypeRecord, &record), S_OK) << "the mixer is not the stand-in";
    LONG count = 0;
    if (!record || FAILED(record->GetCallCount(&count)))
        return calls;
    for (LONG i = 0; i < count; ++i) {
        Call call = {};
        BOOL outputConnected = FALSE;
        AM_MEDIA_TYPE* type = nullptr;
        EXPECT_EQ(record->GetCall(i, &call.direction, &call.pin, &outputConnected, &type), S_OK);
        call.outputConnected = outputConnected != FALSE;
        if (type) {
            call.format = FormatBytes(*type);
            DeleteMediaType(type);
        }
        calls.push_back(call);
    }
    return calls;
}

std::vector<BYTE> Pcm(DWORD samplesPerSec)
{
    const WAVEFORMATEX wave = PcmFormat(samplesPerSec, 16, 2);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&wave);
    return std::vector<BYTE>(bytes, bytes + sizeof(wave));
}

// The calls of a build whose first capture filter offers `first` as its first audio type
// and is connected to input 0 with it: the connection and the recorder's three direct calls
// before the output is connected. A pin set to the capture format before it connects is not
// connected again.
std::vector<Call> PushedOnInput0(const std::vector<BYTE>& first)
{
    return {
        {PINDIR_INPUT, 0, false, first},
        {PINDIR_INPUT, 0, false, first},
        {PINDIR_INPUT, 1, false, first},
        {PINDIR_OUTPUT, 0, false, first},
    };
}

class MixerTypeTest : public ::testing::Test {
protected:
    StaApartment m_com;
    MessageBoxRecorder m_boxes;
    CaptureServer m_server;
};

TEST_F(MixerTypeTest, MixerReceivesTheFirstAudioTypeOfTheFirstCaptureFilterThatBound)
{
    ComPtr<IBaseFilter> first48000 = m_server.Create(CLSID_Capture48000First);
    ComPtr<IBaseFilter> passThrough = m_server.Create(CLSID_TestPassThrough);
    ASSERT_TRUE(first48000 && passThrough);
    // The test microphone's first type is its current format.
    const ComPtr<IBaseFilter> microphone = BindFilter(DisplayNameOf(kTestMicrophone));
    ASSERT_TRUE(microphone);
    const std::vector<BYTE> microphoneFirst = CurrentCaptureFormat(microphone.Get());
    ASSERT_EQ(microphoneFirst, Pcm(44100));

    const struct {
        const char* label;
        std::function<ComPtr<IBaseFilter>(DSCaptureSession&)> build;
        std::vector<Call> calls;
    } cases[] = {
        {"first type 48000 Hz, the capture format offered after it",
         [&](DSCaptureSession&) {
             // Straight through the graph's two stages, with a filter made here.
             DSAudioGraph graph;
             const DSFilterList filters = {first48000.Get()};
             ComPtr<IBaseFilter> mixer;
             mixer.Attach(graph.BuildAudioMixerChain(filters, &kCaptureFormat));
             EXPECT_EQ(graph.AddSampleGrabber(filters, mixer.Get()), 0);
             return mixer;
         },
         // Set to the capture format before it connects, the pin offers that first.
         PushedOnInput0(Pcm(44100))},
        {"the first name does not bind: the second's type",
         [](DSCaptureSession& session) {
             IBaseFilter* mixer = nullptr;
             session.BuildRecordingGraph(&mixer, &kCaptureFormat, 2, kMissingDevice,
                                         DisplayNameOf(kTestMicrophone).c_str());
             EXPECT_NE(session.GetRecordingGraph(), nullptr);
             ComPtr<IBaseFilter> held;
             held.Attach(mixer);
             return held;
         },
         PushedOnInput0(microphoneFirst)},
        // Its output offers no type, so it stays unconnected and nothing is pushed: input 1
        // hears only of the microphone's connection, made in the capture format. The
        // grabber stage then fails without input 0.
        {"no audio type on the first capture filter",
         [&](DSCaptureSession&) {
             DSAudioGraph graph;
             const DSFilterList filters = {passThrough.Get(), microphone.Get()};
             ComPtr<IBaseFilter> mixer;
             mixer.Attach(graph.BuildAudioMixerChain(filters, &kCaptureFormat));
             EXPECT_EQ(graph.AddSampleGrabber(filters, mixer.Get()), -3);
             return mixer;
         },
         {{PINDIR_INPUT, 1, false, Pcm(44100)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DSCaptureSession session;
        ComPtr<IBaseFilter> mixer = c.build(session);
        ASSERT_TRUE(mixer);
        EXPECT_EQ(CallsOf(mixer.Get()), c.calls);
    }
}

} // namespace
