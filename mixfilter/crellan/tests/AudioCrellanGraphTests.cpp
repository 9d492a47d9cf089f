// The mixer in real filter graphs: test sources on its inputs, Wine's Sample Grabber (or a
// test sink, where end of stream and flushes must be seen) on its output.

#include <gtest/gtest.h>

#include <thread>

#include "CSettingsInterface.h"
#include "CrellanIds.h"
#include "MixerGraph.h"

namespace {

class AudioCrellanGraph : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override
    {
        // Every graph of the test is gone, and with it every object of the library.
        auto canUnloadNow = reinterpret_cast<HRESULT(WINAPI*)()>(
            reinterpret_cast<void*>(GetProcAddress(CrellanModule(), "DllCanUnloadNow")));
        ASSERT_NE(canUnloadNow, nullptr);
        EXPECT_EQ(canUnloadNow(), S_OK);
        CoUninitialize();
    }
};

// A 16-bit stereo source whose type carries a format block of only `length` bytes; the
// caller owns its one reference.
PcmSource* SourceWithFormatBlock(ULONG length)
{
    PcmSource::Options options;
    options.formatLength = length;
    return PcmSource::Create(options);
}

struct Running {
    MixerGraph graph;
    PcmSource* source0;
    PcmSource* source1;

    explicit Running(MixerGraph::Consumer consumer = MixerGraph::Consumer::SampleGrabber,
                     WORD bits = 16, long bufferSize = 8192)
        : graph(consumer)
    {
        source0 = graph.AddSource(0, bits, bufferSize);
        source1 = graph.AddSource(1, bits, bufferSize);
        EXPECT_EQ(graph.ConnectOutput(), S_OK);
        EXPECT_EQ(graph.Run(), S_OK);
    }
};

TEST_F(AudioCrellanGraph, SixteenBitAverages)
{
    const struct {
        short a, b, expected;
    } cases[] = {
        {1, 1, 0},           {-1, -1, -2},          {-1, 1, -1},
        {32767, 32767, 32766}, {-32768, -32768, -32768}, {32767, -32768, -1},
        {1000, 3000, 2000},  {0, 0, 0},
    };
    Running run;
    for (const auto& c : cases) {
        ASSERT_EQ(run.source0->DeliverBytes(Pcm16(4, c.a)), S_OK);
        ASSERT_EQ(run.source1->DeliverBytes(Pcm16(4, c.b)), S_OK);
        const auto delivered = run.graph.Delivered();
        ASSERT_FALSE(delivered.empty());
        EXPECT_EQ(Pcm16Values(delivered.back()), std::vector<short>(4, c.expected))
            << c.a << " and " << c.b;
    }
    EXPECT_EQ(run.graph.Delivered().size(), std::size(cases));
}

TEST_F(AudioCrellanGraph, EightBitAverages)
{
    const struct {
        BYTE a, b, expected;
    } cases[] = {{255, 255, 254}, {0, 1, 0}, {128, 128, 128}, {255, 0, 127}, {100, 200, 150}};
    Running run(MixerGraph::Consumer::SampleGrabber, 8);
    for (const auto& c : cases) {
        ASSERT_EQ(run.source0->DeliverBytes(Bytes(6, c.a)), S_OK);
        ASSERT_EQ(run.source1->DeliverBytes(Bytes(6, c.b)), S_OK);
        const auto delivered = run.graph.Delivered();
        ASSERT_FALSE(delivered.empty());
        EXPECT_EQ(delivered.back(), Bytes(6, c.expected)) << int(c.a) << " and " << int(c.b);
    }
}

TEST_F(AudioCrellanGraph, LongerSampleKeepsItsTail)
{
    for (int longerInput : {0, 1}) {
        Running run;
        PcmSource* longer = longerInput == 0 ? run.source0 : run.source1;
        PcmSource* shorter = longerInput == 0 ? run.source1 : run.source0;
        ASSERT_EQ(shorter->DeliverBytes(Pcm16(2048, 1000)), S_OK);
        ASSERT_EQ(longer->DeliverBytes(Pcm16(4096, 3000)), S_OK);
        const auto delivered = run.graph.Delivered();
        ASSERT_EQ(delivered.size(), 1u);
        ASSERT_EQ(delivered[0].size(), 8192u);
        std::vector<short> expected(2048, 2000);
        expected.resize(4096, 3000);
        EXPECT_EQ(Pcm16Values(delivered[0]), expected) << "longer on input " << longerInput;
    }
}

TEST_F(AudioCrellanGraph, ZeroLengthPairIsDelivered)
{
    Running run(MixerGraph::Consumer::RecordingSink);
    ASSERT_EQ(run.source0->DeliverBytes({}), S_OK);
    ASSERT_EQ(run.source1->DeliverBytes({}), S_OK);
    const auto delivered = run.graph.Delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].empty());
}

TEST_F(AudioCrellanGraph, PairsByOrderOfArrival)
{
    Running run;
    ASSERT_EQ(run.source0->DeliverBytes(Pcm16(8, 100)), S_OK);
    ASSERT_EQ(run.source0->DeliverBytes(Pcm16(8, 200)), S_OK);
    ASSERT_EQ(run.source0->DeliverBytes(Pcm16(8, 300)), S_OK);
    EXPECT_TRUE(run.graph.Delivered().empty());

    ASSERT_EQ(run.source1->DeliverBytes(Pcm16(8, 1000)), S_OK);
    auto delivered = run.graph.Delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(Pcm16Values(delivered[0]), std::vector<short>(8, 550));

    ASSERT_EQ(run.source1->DeliverBytes(Pcm16(8, 2000)), S_OK);
    delivered = run.graph.Delivered();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(Pcm16Values(delivered[1]), std::vector<short>(8, 1100));
}

TEST_F(AudioCrellanGraph, InputsStreamingFromTheirOwnThreads)
{
    // As capture sources do: each input delivers on a thread of its own.
    const int samplesPerInput = 300;
    Running run;
    auto stream = [](PcmSource* source, short value) {
        for (int i = 0; i < samplesPerInput; ++i) {
            HRESULT hr;
            // A source whose buffers all wait in the mixer waits for its partner.
            while ((hr = source->DeliverBytes(Pcm16(512, value))) == VFW_E_TIMEOUT)
                Sleep(0);
            if (hr != S_OK)
                return hr;
        }
        return S_OK;
    };
    HRESULT result0 = E_FAIL;
    HRESULT result1 = E_FAIL;
    std::thread input0([&] { result0 = stream(run.source0, 1000); });
    std::thread input1([&] { result1 = stream(run.source1, 3000); });
    input0.join();
    input1.join();
    EXPECT_EQ(result0, S_OK);
    EXPECT_EQ(result1, S_OK);
    const auto delivered = run.graph.Delivered();
    ASSERT_EQ(delivered.size(), static_cast<std::size_t>(samplesPerInput));
    for (const Bytes& buffer : delivered)
        ASSERT_EQ(Pcm16Values(buffer), std::vector<short>(512, 2000));
}

TEST_F(AudioCrellanGraph, OneInputOnlyPassesThroughUnchanged)
{
    // The recorder records the microphone alone when it finds no second source: the
    // unconnected input counts as ended from the start of every run.
    for (int connected : {0, 1}) {
        MixerGraph graph(MixerGraph::Consumer::RecordingSink);
        PcmSource* source = graph.AddSource(connected);
        ASSERT_EQ(graph.ConnectOutput(&source->Type()), S_OK);
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(graph.Run(), S_OK);
            std::vector<Bytes> sent;
            for (unsigned int i = 0; i < 6; ++i) {
                sent.push_back(Pattern(64 + 4 * i, 10 * round + i));
                ASSERT_EQ(source->DeliverBytes(sent.back()), S_OK)
                    << "input " << connected << ", round " << round << ", sample " << i;
            }
            ASSERT_EQ(source->DeliverEndOfStream(), S_OK);
            EXPECT_EQ(graph.Delivered(), sent) << "input " << connected << ", round " << round;
            std::vector<std::string> events(sent.size(), "sample");
            events.push_back("eos");
            EXPECT_EQ(graph.Sink()->Events(), events) << "input " << connected << ", round " << round;
            ASSERT_EQ(graph.Stop(), S_OK);
            graph.Sink()->Clear();
        }
    }
}

TEST_F(AudioCrellanGraph, StopOrFlushWhileAPairIsBlockedDownstream)
{
    const long bufferCount = 4;
    const struct {
        const char* name;
        bool flush;
    } cases[] = {{"stop", false}, {"flush on both inputs", true}};
    for (const auto& c : cases) {
        MixerGraph graph(MixerGraph::Consumer::RecordingSink);
        PcmSource* source0 = graph.AddSource(0, 16, 4096, bufferCount);
        PcmSource* source1 = graph.AddSource(1, 16, 4096, bufferCount);
        ASSERT_EQ(graph.ConnectOutput(), S_OK);
        ASSERT_EQ(graph.Run(), S_OK);
        graph.Sink()->CloseGate();
        ASSERT_EQ(source0->DeliverBytes(Pcm16(16, 100)), S_OK);
        HRESULT completing = E_PENDING;
        std::thread streaming([&] { completing = source1->DeliverBytes(Pcm16(16, 300)); });
        ASSERT_TRUE(graph.Sink()->WaitUntilBlocked(5000)) << c.name;

        if (c.flush) {
            EXPECT_EQ(source0->DeliverBeginFlush(), S_OK);
            EXPECT_EQ(source1->DeliverBeginFlush(), S_OK);
            streaming.join();
            EXPECT_EQ(source0->DeliverEndFlush(), S_OK);
            EXPECT_EQ(source1->DeliverEndFlush(), S_OK);
            EXPECT_EQ(completing, S_FALSE) << "the flushed pair is refused";
            EXPECT_EQ(graph.Sink()->Events(), (std::vector<std::string>{"begin-flush", "end-flush"}));
            ASSERT_EQ(graph.Stop(), S_OK);
        } else {
            // The graph stops the sink first, which lets the blocked delivery finish.
            EXPECT_EQ(graph.Stop(), S_OK);
            streaming.join();
            EXPECT_EQ(completing, S_OK);
        }
        EXPECT_EQ(graph.MixerState(), State_Stopped) << c.name;

        // Neither sample of the pair is still held: each source has every buffer again.
        graph.Sink()->OpenGate();
        graph.Sink()->Clear();
        ASSERT_EQ(graph.Run(), S_OK);
        for (long i = 0; i < bufferCount; ++i) {
            ASSERT_EQ(source0->DeliverBytes(Pcm16(16, 1000)), S_OK) << c.name << ", buffer " << i;
        }
        for (long i = 0; i < bufferCount; ++i) {
            ASSERT_EQ(source1->DeliverBytes(Pcm16(16, 3000)), S_OK) << c.name << ", buffer " << i;
        }
        const auto delivered = graph.Delivered();
        ASSERT_EQ(delivered.size(), static_cast<std::size_t>(bufferCount)) << c.name;
        EXPECT_EQ(Pcm16Values(delivered.back()), std::vector<short>(16, 2000)) << c.name;
    }
}

TEST_F(AudioCrellanGraph, StopThrowsWaitingSamplesAway)
{
    Running run(MixerGraph::Consumer::RecordingSink);
    ASSERT_EQ(run.source0->DeliverBytes(Pcm16(4, 100)), S_OK);
    ASSERT_EQ(run.source0->DeliverBytes(Pcm16(4, 200)), S_OK);
    ASSERT_EQ(run.graph.Stop(), S_OK);
    EXPECT_TRUE(run.graph.Delivered().empty()) << "waiting samples are not delivered";

    // The next run pairs only what arrives in it.
    ASSERT_EQ(run.graph.Run(), S_OK);
    ASSERT_EQ(run.source1->DeliverBytes(Pcm16(4, 1000)), S_OK);
    ASSERT_EQ(run.source0->DeliverBytes(Pcm16(4, 300)), S_OK);
    const auto delivered = run.graph.Delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(Pcm16Values(delivered[0]), std::vector<short>(4, 650));
}

TEST_F(AudioCrellanGraph, PairWithoutAnOutputBufferIsReleased)
{
    // Stopped, the output's allocator gives no buffer: the pair taken from the queues is
    // lost, and neither of its samples stays held.
    MixerGraph graph;
    graph.AddSource(0);
    graph.AddSource(1);
    ASSERT_EQ(graph.ConnectOutput(), S_OK);
    SampleFactory samples;
    IMediaSample* a = samples.Make(Pcm16(4, 1));
    IMediaSample* b = samples.Make(Pcm16(4, 3));
    ASSERT_TRUE(a != nullptr && b != nullptr);
    CMultiIOBaseFilter* mixer = graph.MixerObject();
    EXPECT_EQ(mixer->Receive(a, 0), S_OK);
    EXPECT_EQ(RefCount(a), 2u) << "waiting for its partner";
    EXPECT_EQ(mixer->Receive(b, 1), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_TRUE(graph.Delivered().empty());
}

TEST_F(AudioCrellanGraph, AfterOneEndOfStreamUnpairedSamplesPassThrough)
{
    const struct {
        int waitingInput;
        int endedInput;
    } cases[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& c : cases) {
        Running run(MixerGraph::Consumer::RecordingSink);
        PcmSource* waiting = c.waitingInput == 0 ? run.source0 : run.source1;
        PcmSource* ended = c.endedInput == 0 ? run.source0 : run.source1;
        ASSERT_EQ(waiting->DeliverBytes(Pattern(64, 1)), S_OK);
        ASSERT_EQ(waiting->DeliverBytes(Pattern(64, 2)), S_OK);
        ASSERT_EQ(ended->DeliverEndOfStream(), S_OK);
        EXPECT_TRUE(run.graph.Delivered().empty()) << "an end of stream alone delivers nothing";

        ASSERT_EQ(waiting->DeliverBytes(Pattern(64, 3)), S_OK);
        auto delivered = run.graph.Delivered();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0], Pattern(64, 1)) << "the oldest leaves unchanged";
        // One leaves per arrival, so the backlog keeps its length.
        ASSERT_EQ(waiting->DeliverBytes(Pattern(64, 4)), S_OK);
        delivered = run.graph.Delivered();
        ASSERT_EQ(delivered.size(), 2u);
        EXPECT_EQ(delivered[1], Pattern(64, 2));
        EXPECT_EQ(run.graph.Sink()->Events(), (std::vector<std::string>{"sample", "sample"}))
            << "waiting on " << c.waitingInput << ", ended " << c.endedInput;
    }
}

TEST_F(AudioCrellanGraph, EndedInputsWaitingSamplesStillMix)
{
    Running run(MixerGraph::Consumer::RecordingSink);
    ASSERT_EQ(run.source0->DeliverBytes(Pcm16(4, 100)), S_OK);
    ASSERT_EQ(run.source0->DeliverBytes(Pcm16(4, 200)), S_OK);
    ASSERT_EQ(run.source0->DeliverEndOfStream(), S_OK);
    ASSERT_EQ(run.source1->DeliverBytes(Pcm16(4, 1000)), S_OK);
    ASSERT_EQ(run.source1->DeliverBytes(Pcm16(4, 2000)), S_OK);
    ASSERT_EQ(run.source1->DeliverBytes(Pcm16(4, 3000)), S_OK);
    const auto delivered = run.graph.Delivered();
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(Pcm16Values(delivered[0]), std::vector<short>(4, 550));
    EXPECT_EQ(Pcm16Values(delivered[1]), std::vector<short>(4, 1100));
    EXPECT_EQ(Pcm16Values(delivered[2]), std::vector<short>(4, 3000));
}

TEST_F(AudioCrellanGraph, OnlyTheSecondEndOfStreamIsForwarded)
{
    Running run(MixerGraph::Consumer::RecordingSink);
    ASSERT_EQ(run.source1->DeliverBytes(Pattern(32, 1)), S_OK);
    ASSERT_EQ(run.source1->DeliverBytes(Pattern(32, 2)), S_OK);
    ASSERT_EQ(run.source0->DeliverEndOfStream(), S_OK);
    EXPECT_TRUE(run.graph.Sink()->Events().empty());
    ASSERT_EQ(run.source1->DeliverBytes(Pattern(32, 3)), S_OK);
    ASSERT_EQ(run.source1->DeliverEndOfStream(), S_OK);
    EXPECT_EQ(run.graph.Sink()->Events(), (std::vector<std::string>{"sample", "eos"}));
    ASSERT_EQ(run.source0->DeliverEndOfStream(), S_OK);
    EXPECT_EQ(run.graph.Sink()->Events(), (std::vector<std::string>{"sample", "eos"}))
        << "a third end of stream is not forwarded";

    // Stopping releases the two samples still waiting and resets the count.
    ASSERT_EQ(run.graph.Stop(), S_OK);
    run.graph.Sink()->Clear();
    ASSERT_EQ(run.graph.Run(), S_OK);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(run.source1->DeliverBytes(Pattern(32, 10 + i)), S_OK)
            << "buffer " << i << " was held";
    ASSERT_EQ(run.source1->DeliverEndOfStream(), S_OK);
    EXPECT_TRUE(run.graph.Sink()->Events().empty());
    ASSERT_EQ(run.source1->DeliverEndOfStream(), S_OK) << "an input ending twice counts twice";
    EXPECT_EQ(run.graph.Sink()->Events(), (std::vector<std::string>{"eos"}));
}

TEST_F(AudioCrellanGraph, FlushesAreCountedAcrossARun)
{
    Running run(MixerGraph::Consumer::RecordingSink);
    ASSERT_EQ(run.source0->DeliverBytes(Pcm16(4, 100)), S_OK);
    for (int flush = 0; flush < 2; ++flush) {
        ASSERT_EQ(run.source0->DeliverBeginFlush(), S_OK);
        ASSERT_EQ(run.source1->DeliverBeginFlush(), S_OK);
        ASSERT_EQ(run.source0->DeliverEndFlush(), S_OK);
        ASSERT_EQ(run.source1->DeliverEndFlush(), S_OK);
    }
    EXPECT_EQ(run.graph.Sink()->Events(), (std::vector<std::string>{"begin-flush", "end-flush"}));
    // Waiting samples survive a flush.
    ASSERT_EQ(run.source1->DeliverBytes(Pcm16(4, 300)), S_OK);
    const auto delivered = run.graph.Delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(Pcm16Values(delivered[0]), std::vector<short>(4, 200));

    ASSERT_EQ(run.graph.Stop(), S_OK);
    run.graph.Sink()->Clear();
    ASSERT_EQ(run.graph.Run(), S_OK);
    ASSERT_EQ(run.source0->DeliverBeginFlush(), S_OK);
    ASSERT_EQ(run.source0->DeliverEndFlush(), S_OK);
    ASSERT_EQ(run.source1->DeliverBeginFlush(), S_OK);
    EXPECT_EQ(run.graph.Sink()->Events(), (std::vector<std::string>{"begin-flush"}))
        << "a new run counts from zero";
}

TEST_F(AudioCrellanGraph, DownstreamRefusalReachesTheSource)
{
    for (HRESULT refusal : {S_FALSE, E_FAIL}) {
        Running run(MixerGraph::Consumer::RecordingSink);
        run.graph.Sink()->SetReceiveResult(refusal);
        ASSERT_EQ(run.source0->DeliverBytes(Pcm16(4, 1)), S_OK);
        EXPECT_EQ(run.source1->DeliverBytes(Pcm16(4, 1)), refusal);
        ASSERT_EQ(run.source1->DeliverEndOfStream(), S_OK);
        EXPECT_EQ(run.source0->DeliverBytes(Pcm16(4, 1)), refusal) << "passed through";
    }
}

TEST_F(AudioCrellanGraph, OutputOffersTheTypeOfInputZero)
{
    MixerGraph graph;
    CMultiIOBaseFilter* mixer = graph.MixerObject();
    CMediaType offered;
    EXPECT_EQ(mixer->GetMediaType(0, &offered, 0), E_FAIL) << "no input connected";
    PcmSource* source1 = graph.AddSource(1, 8);
    EXPECT_EQ(mixer->GetMediaType(0, &offered, 0), S_OK) << "input 1 stands in";
    EXPECT_TRUE(offered == source1->Type());
    PcmSource* source0 = graph.AddSource(0, 16);
    EXPECT_EQ(mixer->GetMediaType(-1, &offered, 0), E_INVALIDARG);
    EXPECT_EQ(mixer->GetMediaType(1, &offered, 0), VFW_S_NO_MORE_ITEMS);

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(graph.MixerPin(L"Output 0")->EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
    EXPECT_TRUE(CMediaType(*type) == source0->Type());
    DeleteMediaType(type);
    EXPECT_EQ(types->Next(1, &type, nullptr), S_FALSE);
}

TEST_F(AudioCrellanGraph, InputConnectedAfterTheOutputIsRefused)
{
    MixerGraph graph;
    graph.AddSource(0);
    ASSERT_EQ(graph.ConnectOutput(), S_OK);
    PcmSource* late = graph.AddUnconnectedSource();
    EXPECT_TRUE(FAILED(graph.ConnectSource(late, 1)));
    EXPECT_EQ(graph.MixerObject()->SetMediaType(PINDIR_INPUT, &late->Type(), 1), E_FAIL);
    EXPECT_EQ(graph.MixerObject()->SetMediaType(PINDIR_OUTPUT, &late->Type(), 0), S_OK);
}

TEST_F(AudioCrellanGraph, OutputRefusesTypesOtherThanPcm)
{
    MixerGraph graph(MixerGraph::Consumer::RecordingSink);
    PcmSource* source = graph.AddSource(0);
    CMediaType floating(source->Type());
    floating.SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
    EXPECT_TRUE(FAILED(graph.ConnectOutput(&floating)));
    EXPECT_EQ(graph.ConnectOutput(), S_OK);
}

TEST_F(AudioCrellanGraph, PauseWithoutInputsActivatesNothing)
{
    // Without input 0 the output offers no type, so the connection names one.
    MixerGraph graph(MixerGraph::Consumer::RecordingSink);
    PcmSource* model = graph.AddUnconnectedSource();
    ASSERT_EQ(graph.ConnectOutput(&model->Type()), S_OK);
    EXPECT_EQ(graph.Mixer()->Pause(), S_OK);
    EXPECT_EQ(graph.MixerState(), State_Paused);
    EXPECT_EQ(graph.Mixer()->Pause(), S_OK);
    // An active output pin would have passed the end of stream of Pause on.
    EXPECT_TRUE(graph.Sink()->Events().empty());
    EXPECT_EQ(graph.Mixer()->Stop(), S_OK);
    EXPECT_EQ(graph.MixerState(), State_Stopped);
}

TEST_F(AudioCrellanGraph, PauseWithInputOneOnlyStreams)
{
    MixerGraph graph(MixerGraph::Consumer::RecordingSink);
    PcmSource* source = graph.AddSource(1);
    ASSERT_EQ(graph.ConnectOutput(&source->Type()), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    EXPECT_EQ(graph.MixerState(), State_Running);
    ASSERT_EQ(source->DeliverBytes(Pattern(40, 7)), S_OK);
    ASSERT_EQ(source->DeliverEndOfStream(), S_OK);
    EXPECT_EQ(graph.Sink()->Events(), (std::vector<std::string>{"sample", "eos"}));
    EXPECT_EQ(graph.Delivered(), std::vector<Bytes>{Pattern(40, 7)});
}

TEST_F(AudioCrellanGraph, PauseWithAnInputButNoOutputFails)
{
    MixerGraph graph;
    graph.AddSource(0);
    EXPECT_EQ(graph.Mixer()->Pause(), E_FAIL);
    EXPECT_EQ(graph.MixerState(), State_Stopped);
    EXPECT_TRUE(FAILED(graph.Run()));
}

TEST_F(AudioCrellanGraph, FormatIsLatchedFromTheFirstInputType)
{
    // 16-bit on input 0 first, then 8-bit on input 1: the mixing stays 16-bit.
    MixerGraph graph;
    PcmSource* wide = graph.AddSource(0, 16);
    PcmSource* narrow = graph.AddSource(1, 8);
    ASSERT_EQ(graph.ConnectOutput(), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_EQ(wide->DeliverBytes(Pcm16Bytes({1000, -1000, 300})), S_OK);
    ASSERT_EQ(narrow->DeliverBytes(Pcm16Bytes({3000, -3000, -301})), S_OK);
    ASSERT_EQ(graph.Delivered().size(), 1u);
    EXPECT_EQ(Pcm16Values(graph.Delivered()[0]), (std::vector<short>{2000, -2000, -1}));
}

TEST_F(AudioCrellanGraph, FormatIsLatchedByADirectCall)
{
    // The recorder's direct call comes first here, with an 8-bit type.
    MixerGraph graph;
    PcmSource* model = graph.AddUnconnectedSource(8);
    ASSERT_EQ(graph.MixerObject()->SetMediaType(PINDIR_INPUT, &model->Type(), 1), S_OK);
    PcmSource* source0 = graph.AddSource(0, 16);
    PcmSource* source1 = graph.AddSource(1, 16);
    ASSERT_EQ(graph.ConnectOutput(), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_EQ(source0->DeliverBytes({255, 0}), S_OK);
    ASSERT_EQ(source1->DeliverBytes({255, 2}), S_OK);
    EXPECT_EQ(graph.Delivered().at(0), (Bytes{254, 1}));
}

TEST_F(AudioCrellanGraph, RecorderRoadOfDirectCallsBeforeTheOutput)
{
    MixerGraph graph;
    PcmSource* source0 = graph.AddSource(0);
    PcmSource* source1 = graph.AddSource(1);
    CMultiIOBaseFilter* mixer = graph.MixerObject();
    EXPECT_EQ(mixer->SetMediaType(PINDIR_INPUT, &source0->Type(), 0), S_OK);
    EXPECT_EQ(mixer->SetMediaType(PINDIR_INPUT, &source0->Type(), 1), S_OK);
    EXPECT_EQ(mixer->SetMediaType(PINDIR_OUTPUT, &source0->Type(), 0), S_OK);
    ASSERT_EQ(graph.ConnectOutput(), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_EQ(source0->DeliverBytes(Pcm16(1024, 10)), S_OK);
    ASSERT_EQ(source1->DeliverBytes(Pcm16(1024, 30)), S_OK);
    EXPECT_EQ(Pcm16Values(graph.Delivered().at(0)), std::vector<short>(1024, 20));
}

TEST_F(AudioCrellanGraph, OutputBuffersHoldOneSecond)
{
    const struct {
        WORD bits;
        long expected;
    } cases[] = {{16, 176400}, {8, 88200}};
    for (const auto& c : cases) {
        Running run(MixerGraph::Consumer::RecordingSink, c.bits);
        ASSERT_EQ(run.source0->DeliverBytes(Bytes(4, 1)), S_OK);
        ASSERT_EQ(run.source1->DeliverBytes(Bytes(4, 1)), S_OK);
        ASSERT_EQ(run.graph.Sink()->Events(), std::vector<std::string>{"sample"});
        EXPECT_EQ(run.graph.Sink()->Samples()[0].bufferSize, c.expected) << c.bits << " bits";
    }
}

TEST_F(AudioCrellanGraph, ResultsLongerThanOneSecondGoOnInFurtherBuffers)
{
    const long oneSecond = 176400;
    Running run(MixerGraph::Consumer::RecordingSink, 16, oneSecond + 4000);
    ASSERT_EQ(run.source0->DeliverSample(TimedSample(Pcm16((oneSecond + 4000) / 2, 100), 0, 10000000)),
              S_OK);
    ASSERT_EQ(run.source1->DeliverBytes(Pcm16((oneSecond + 2000) / 2, 300)), S_OK);
    ASSERT_EQ(run.source0->DeliverEndOfStream(), S_OK);
    ASSERT_EQ(run.source1->DeliverBytes(Pcm16((oneSecond + 4000) / 2, 500)), S_OK);

    ASSERT_EQ(run.graph.Sink()->Events(), std::vector<std::string>(4, "sample"));
    const auto samples = run.graph.Sink()->Samples();
    std::vector<short> mixed = Pcm16Values(samples[0].data);
    const std::vector<short> rest = Pcm16Values(samples[1].data);
    mixed.insert(mixed.end(), rest.begin(), rest.end());
    std::vector<short> expected((oneSecond + 2000) / 2, 200);
    expected.resize((oneSecond + 4000) / 2, 100);
    EXPECT_EQ(mixed, expected);
    EXPECT_EQ(samples[0].data.size(), static_cast<std::size_t>(oneSecond));
    EXPECT_EQ(samples[0].timeResult, S_OK);
    EXPECT_NE(samples[1].timeResult, S_OK) << "only the first piece starts at the input's time";

    std::vector<short> passed = Pcm16Values(samples[2].data);
    const std::vector<short> passedRest = Pcm16Values(samples[3].data);
    passed.insert(passed.end(), passedRest.begin(), passedRest.end());
    EXPECT_EQ(passed, std::vector<short>((oneSecond + 4000) / 2, 500));
}

TEST_F(AudioCrellanGraph, OutputCarriesInputZerosLatestTimes)
{
    Running run(MixerGraph::Consumer::RecordingSink);
    ASSERT_EQ(run.source0->DeliverSample(TimedSample(Pcm16(4, 1), 1000, 2000)), S_OK);
    ASSERT_EQ(run.source0->DeliverSample(TimedSample(Pcm16(4, 1), 3000, 4000)), S_OK);
    ASSERT_EQ(run.source1->DeliverSample(TimedSample(Pcm16(4, 1), 50, 60)), S_OK);
    ASSERT_EQ(run.graph.Sink()->Events(), std::vector<std::string>{"sample"});
    const auto samples = run.graph.Sink()->Samples();
    EXPECT_EQ(samples[0].timeResult, S_OK);
    EXPECT_EQ(samples[0].start, 3000);
    EXPECT_EQ(samples[0].stop, 4000);
}

TEST_F(AudioCrellanGraph, ShortFormatBlockIsRefused)
{
    for (ULONG length : {0ul, 14ul}) {
        MixerGraph graph;
        PcmSource* shortFormat = SourceWithFormatBlock(length);
        EXPECT_EQ(graph.MixerObject()->SetMediaType(PINDIR_INPUT, &shortFormat->Type(), 0),
                  VFW_E_INVALIDMEDIATYPE)
            << length << " bytes";
        shortFormat->Release();
    }
    // The output's buffers are sized from its own type, which needs the block too.
    {
        MixerGraph graph(MixerGraph::Consumer::RecordingSink);
        PcmSource* source = graph.AddSource(0);
        CMediaType noFormat(source->Type());
        noFormat.ResetFormatBuffer();
        EXPECT_TRUE(FAILED(graph.ConnectOutput(&noFormat)));
        EXPECT_EQ(graph.ConnectOutput(), S_OK);
    }
    // A PCMWAVEFORMAT of 16 bytes describes PCM completely.
    MixerGraph graph;
    PcmSource* pcmFormat = SourceWithFormatBlock(16);
    EXPECT_EQ(graph.MixerObject()->SetMediaType(PINDIR_INPUT, &pcmFormat->Type(), 0), S_OK);
    pcmFormat->Release();
}

TEST_F(AudioCrellanGraph, OutputTypeWithoutAOneSecondSizeIsRefused)
{
    const struct {
        const char* name;
        DWORD samplesPerSec;
        WORD bitsPerSample;
        WORD channels;
    } cases[] = {
        {"4 bits", 44100, 4, 2},
        {"no channels", 44100, 16, 0},
        {"no samples per second", 0, 16, 2},
    };
    for (const auto& c : cases) {
        MixerGraph graph(MixerGraph::Consumer::RecordingSink);
        PcmSource* source = graph.AddSource(0);
        WAVEFORMATEX format = PcmFormat(c.samplesPerSec, c.bitsPerSample, c.channels);
        CMediaType type(source->Type());
        ASSERT_TRUE(type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format)));
        EXPECT_TRUE(FAILED(graph.ConnectOutput(&type))) << c.name;
        EXPECT_EQ(graph.ConnectOutput(), S_OK) << c.name;
    }
}

TEST_F(AudioCrellanGraph, PinsAndPages)
{
    MixerGraph graph;
    for (const wchar_t* id : {L"Input 0", L"Input 1", L"Output 0"})
        EXPECT_TRUE(graph.MixerPin(id)) << id;
    EXPECT_FALSE(graph.MixerPin(L"Input 2"));

    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(graph.Mixer()->QueryInterface(IID_ISpecifyPropertyPages, &pages), S_OK);
    CAUUID ids = {};
    ASSERT_EQ(pages->GetPages(&ids), S_OK);
    ASSERT_EQ(ids.cElems, 1u);
    EXPECT_TRUE(IsEqualGUID(ids.pElems[0], CLSID_AudioMixingProperties));
    EXPECT_FALSE(IsEqualGUID(ids.pElems[0], CLSID_QuenbyAudioMixer));
    CoTaskMemFree(ids.pElems);
    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
}

TEST_F(AudioCrellanGraph, SettingsStoreHoldsNoParameter)
{
    MixerGraph graph;
    ComPtr<ISettingsInterface> settings;
    ASSERT_EQ(graph.Mixer()->QueryInterface(IID_ISettingsInterface, &settings), S_OK);
    char buffer[64] = "#";
    EXPECT_EQ(settings->GetParameterSettings(buffer, sizeof buffer), S_OK);
    EXPECT_STREQ(buffer, "");
    unsigned int length = 0;
    EXPECT_EQ(settings->GetParameter("volume", sizeof buffer, buffer, &length), E_FAIL);
    EXPECT_EQ(settings->SetParameter("volume", "1"), E_FAIL);
    // The interface reaches the whole filter.
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(settings.As(&filter), S_OK);
    EXPECT_EQ(filter.Get(), graph.Mixer());
}

} // namespace
