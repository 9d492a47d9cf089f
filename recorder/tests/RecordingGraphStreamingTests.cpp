#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CaptureTesting.h"
#include "DSCaptureSession.h"

#include <control.h>

namespace {

const CaptureFormat kCaptureFormat = {44100, 16, 2};
const int kBytesPerSecond = 176400;
const int kPumpBlock = 4096;

// Runs the recording graph and takes its PCM out of the ring buffer as the encoder pump
// does, until `bytes` have come or the time is up.
std::vector<BYTE> Record(DSCaptureSession& session, size_t bytes, DWORD timeoutMs)
{
    CQueueBuffer* ring = session.GetRecordingGraph()->GetGrabberCallback().GetQueueBuffer();
    std::vector<BYTE> pcm;
    BYTE block[kPumpBlock];
    session.Run();
    const DWORD start = GetTickCount();
    while (pcm.size() < bytes && GetTickCount() - start < timeoutMs) {
        const int n = ring->Read(block, kPumpBlock);
        pcm.insert(pcm.end(), block, block + n);
        Sleep(1);
    }
    session.Stop();
    return pcm;
}

struct Tone {
    double frequency;
    double rms;
};

// One channel of 16-bit stereo, measured on its own: the frequency from the zero
// crossings (each period crosses twice) and the level.
Tone Measure(const std::vector<BYTE>& pcm, int channel, size_t firstFrame, size_t frames)
{
    const SHORT* samples = reinterpret_cast<const SHORT*>(pcm.data());
    int crossings = 0;
    double sum = 0;
    for (size_t i = firstFrame; i < firstFrame + frames; ++i) {
        const SHORT value = samples[2 * i + channel];
        const SHORT next = samples[2 * (i + 1) + channel];
        if ((value < 0) != (next < 0))
            ++crossings;
        sum += static_cast<double>(value) * value;
    }
    return {crossings / 2.0 * 44100.0 / static_cast<double>(frames), std::sqrt(sum / static_cast<double>(frames))};
}

TEST(RecordingGraphStreaming, MicrophoneToneReachesTheRingBufferThroughTheRunningGraph)
{
    const struct {
        const char* label;
        const wchar_t* second; // friendly name; null: none
    } cases[] = {
        // Input 1 stays unconnected: the mixer passes the microphone through unchanged.
        {"microphone alone", nullptr},
        // Nothing plays on the default output: the mixer averages the tone with silence.
        {"microphone with the loopback source", kLoopbackSource},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        StaApartment com;
        DSCaptureSession session;
        IBaseFilter* mixer = nullptr;
        session.BuildRecordingGraph(&mixer, &kCaptureFormat, 2, DisplayNameOf(kTestMicrophone).c_str(),
                                    c.second ? DisplayNameOf(c.second).c_str() : L"");
        ASSERT_NE(mixer, nullptr);
        ASSERT_NE(session.GetRecordingGraph(), nullptr);

        // A second and a half, of which the first quarter second is left out.
        const std::vector<BYTE> pcm = Record(session, kBytesPerSecond * 3 / 2, 15000);
        mixer->Release();
        ASSERT_GE(pcm.size(), static_cast<size_t>(kBytesPerSecond * 3 / 2)) << "the graph delivered too little";
        // Wine's capture filter loses a few packets now and then on a loaded machine; each gap
        // shortens the wave and so raises the counted pitch by the share lost. 6 % tells the
        // microphone's tone apart from anything else in the graph all the same.
        for (int channel = 0; channel < 2; ++channel) {
            const Tone tone = Measure(pcm, channel, 44100 / 4, 44100);
            EXPECT_NEAR(tone.frequency, 440.0, 440.0 * 0.06) << "channel " << channel;
            EXPECT_GT(tone.rms, 100.0) << "channel " << channel;
        }
    }
}

FILTER_STATE GraphState(DSCaptureSession& session)
{
    IMediaControl* control = nullptr;
    OAFilterState state = State_Stopped;
    if (SUCCEEDED(session.GetRecordingGraph()->GetGraphBuilder()->QueryInterface(IID_IMediaControl,
                                                                                reinterpret_cast<void**>(&control)))) {
        control->GetState(5000, &state);
        control->Release();
    }
    return static_cast<FILTER_STATE>(state);
}

// Bytes that reach the ring buffer within that time.
size_t Drain(CQueueBuffer* ring, DWORD ms)
{
    size_t total = 0;
    BYTE block[kPumpBlock];
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        total += static_cast<size_t>(ring->Read(block, kPumpBlock));
        Sleep(1);
    }
    return total;
}

// Two loopback sources (a filter each) feed the mixer: Wine's own audio capture filter, the
// test microphone's, does not deliver again after a pause (it does after a stop).
TEST(RecordingGraphStreaming, PauseHoldsTheCaptureAndRunResumesIt)
{
    StaApartment com;
    DSCaptureSession session;
    IBaseFilter* mixer = nullptr;
    const std::wstring loopback = DisplayNameOf(kLoopbackSource);
    session.BuildRecordingGraph(&mixer, &kCaptureFormat, 2, loopback.c_str(), loopback.c_str());
    ASSERT_NE(mixer, nullptr);
    mixer->Release();
    ASSERT_NE(session.GetRecordingGraph(), nullptr);
    CQueueBuffer* ring = session.GetRecordingGraph()->GetGrabberCallback().GetQueueBuffer();

    EXPECT_EQ(GraphState(session), State_Stopped);
    session.Run();
    EXPECT_EQ(GraphState(session), State_Running);
    EXPECT_GT(Drain(ring, 4000), static_cast<size_t>(kBytesPerSecond));

    session.Pause();
    EXPECT_EQ(GraphState(session), State_Paused);
    // What was under way when it paused may still arrive; then nothing.
    Drain(ring, 500);
    EXPECT_EQ(Drain(ring, 1000), 0u);

    session.Run();
    EXPECT_EQ(GraphState(session), State_Running);
    EXPECT_GT(Drain(ring, 3000), static_cast<size_t>(kBytesPerSecond / 2));

    session.Stop();
    EXPECT_EQ(GraphState(session), State_Stopped);
}

TEST(RecordingGraphStreaming, SessionDestroyedWhileTheGraphRunsStopsIt)
{
    StaApartment com;
    {
        DSCaptureSession session;
        IBaseFilter* mixer = nullptr;
        session.BuildRecordingGraph(&mixer, &kCaptureFormat, 2, DisplayNameOf(kTestMicrophone).c_str(),
                                    DisplayNameOf(kLoopbackSource).c_str());
        ASSERT_NE(mixer, nullptr);
        mixer->Release();
        ASSERT_NE(session.GetRecordingGraph(), nullptr);
        session.Run();
        EXPECT_GT(Drain(session.GetRecordingGraph()->GetGrabberCallback().GetQueueBuffer(), 4000), 0u);
    }
    // The capture filters let go of their devices: the microphone binds and runs again.
    DSCaptureSession again;
    IBaseFilter* mixer = nullptr;
    again.BuildRecordingGraph(&mixer, &kCaptureFormat, 2, DisplayNameOf(kTestMicrophone).c_str(),
                              DisplayNameOf(kLoopbackSource).c_str());
    ASSERT_NE(mixer, nullptr);
    mixer->Release();
    ASSERT_NE(again.GetRecordingGraph(), nullptr);
    again.Run();
    EXPECT_GT(Drain(again.GetRecordingGraph()->GetGrabberCallback().GetQueueBuffer(), 4000), 0u);
}

} // namespace
