// The mixer in real filter graphs: test sources on its inputs, Wine's Sample Grabber (or a
// test sink, where end of stream and flushes must be seen) on its output.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// Stops the mixer on a thread of its own and waits five seconds for it; then `release` frees
// whatever a stuck Stop waits for, so that the test ends either way. True when Stop returned
// within the wait.
bool StopReturnsInTime(MixerGraph& graph, HRESULT& stopped, const std::function<void()>& release)
{
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread stopping([&] {
        stopped = graph.Mixer()->Stop();
        SetEvent(done);
    });
    const DWORD waited = WaitForSingleObject(done, 5000);
    release();
    stopping.join();
    CloseHandle(done);
    return waited == WAIT_OBJECT_0;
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

// Two inputs into the recording sink, which keeps every buffer of the output (a renderer
// holding its queue): input 0's audio delivered, input 1's on a thread of its own waiting for
// a buffer, holding the receive lock. Clearing `kept` lets the buffers go.
struct PairWaitingForABuffer {
    MixerGraph graph{MixerGraph::Consumer::RecordingSink};
    PcmSource* source0 = nullptr;
    PcmSource* source1 = nullptr;
    ComPtr<IMemAllocator> allocator;
    std::vector<ComPtr<IMediaSample>> kept;
    HRESULT waiting = E_PENDING;
    std::thread streaming;

    // Call under ASSERT_NO_FATAL_FAILURE.
    void Start()
    {
        graph.Sink()->WatchBufferRequests();
        source0 = graph.AddSource(0);
        source1 = graph.AddSource(1);
        ASSERT_EQ(graph.ConnectOutput(), S_OK);
        ASSERT_EQ(graph.Run(), S_OK);
        ASSERT_EQ(graph.Sink()->Pin()->GetAllocator(&allocator), S_OK);
        ALLOCATOR_PROPERTIES properties = {};
        ASSERT_EQ(allocator->GetProperties(&properties), S_OK);
        kept.resize(static_cast<std::size_t>(properties.cBuffers));
        for (ComPtr<IMediaSample>& buffer : kept)
            ASSERT_EQ(allocator->GetBuffer(&buffer, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
        graph.Sink()->ForgetBufferRequests();

        ASSERT_EQ(source0->DeliverBytes(Pcm16(16, 100)), S_OK);
        streaming = std::thread([this] { waiting = source1->DeliverBytes(Pcm16(16, 300)); });
        ASSERT_TRUE(graph.Sink()->WaitForBufferRequest(5000));
    }
    // A test that stopped early lets the buffers go so that the waiting input ends.
    ~PairWaitingForABuffer()
    {
        if (streaming.joinable()) {
            kept.clear();
            streaming.join();
        }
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

TEST_F(AudioCrellanGraph, LongerSampleKeepsItsRemainderForTheNextPair)
{
    for (int longerInput : {0, 1}) {
        Running run;
        PcmSource* longer = longerInput == 0 ? run.source0 : run.source1;
        PcmSource* shorter = longerInput == 0 ? run.source1 : run.source0;
        ASSERT_EQ(shorter->DeliverBytes(Pcm16(2048, 1000)), S_OK);
        ASSERT_EQ(longer->DeliverBytes(Pcm16(4096, 3000)), S_OK);
        auto delivered = run.graph.Delivered();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(Pcm16Values(delivered[0]), std::vector<short>(2048, 2000))
            << "longer on input " << longerInput;
        ASSERT_EQ(shorter->DeliverBytes(Pcm16(2048, -1000)), S_OK);
        delivered = run.graph.Delivered();
        ASSERT_EQ(delivered.size(), 2u);
        EXPECT_EQ(Pcm16Values(delivered[1]), std::vector<short>(2048, 1000))
            << "longer on input " << longerInput;
    }
}

// One second on each input, input 0 in 10 ms buffers and input 1 in 20 ms buffers, fed in
// the order real time brings them: every value is a mix, and nothing is left waiting.
TEST_F(AudioCrellanGraph, UnequalBuffersStayTogether)
{
    const std::size_t tenMs = 441; // stereo frames, two values each
    Running run(MixerGraph::Consumer::RecordingSink);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(run.source0->DeliverBytes(Pcm16(2 * tenMs, 1000)), S_OK) << i;
        ASSERT_EQ(run.source1->DeliverBytes(Pcm16(4 * tenMs, 3000)), S_OK) << i;
        ASSERT_EQ(run.source0->DeliverBytes(Pcm16(2 * tenMs, 1000)), S_OK) << i;
    }
    ASSERT_EQ(run.source0->DeliverEndOfStream(), S_OK);
    ASSERT_EQ(run.source1->DeliverEndOfStream(), S_OK);
    std::size_t mixed = 0;
    std::size_t other = 0;
    for (const Bytes& buffer : run.graph.Delivered())
        for (short value : Pcm16Values(buffer))
            ++(value == 2000 ? mixed : other);
    EXPECT_EQ(mixed, 100 * 2 * tenMs) << "one second of mixed values";
    EXPECT_EQ(other, 0u) << "values of one input alone";
    EXPECT_EQ(run.graph.Sink()->Events().back(), "eos");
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
    // As capture sources do: each input delivers on a thread of its own. In all, less audio
    // than the half second one input waits for a silent other, however the threads run.
    const int samplesPerInput = 300;
    const std::size_t values = 64;
    Running run;
    auto stream = [](PcmSource* source, short value) {
        for (int i = 0; i < samplesPerInput; ++i) {
            // The mixer keeps a copy of what waits, so a source always has a buffer.
            const HRESULT hr = source->DeliverBytes(Pcm16(values, value));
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
        ASSERT_EQ(Pcm16Values(buffer), std::vector<short>(values, 2000));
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
            // The graph stops the sink first, which lets the blocked delivery finish; or the
            // mixer's Stop, finding it still under way, flushes it.
            EXPECT_EQ(graph.Stop(), S_OK);
            streaming.join();
            EXPECT_TRUE(completing == S_OK || completing == S_FALSE) << completing;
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
    EXPECT_EQ(RefCount(a), 1u) << "what waits for a partner is a copy";
    EXPECT_EQ(mixer->Receive(b, 1), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_TRUE(graph.Delivered().empty());
}

TEST_F(AudioCrellanGraph, AfterTheOtherInputEndsWaitingSamplesPassAtOnce)
{
    for (int ended : {0, 1}) {
        Running run(MixerGraph::Consumer::RecordingSink);
        PcmSource* waiting = ended == 0 ? run.source1 : run.source0;
        PcmSource* ending = ended == 0 ? run.source0 : run.source1;
        ASSERT_EQ(waiting->DeliverBytes(Pattern(64, 1)), S_OK);
        ASSERT_EQ(waiting->DeliverBytes(Pattern(64, 2)), S_OK);
        EXPECT_TRUE(run.graph.Delivered().empty());
        ASSERT_EQ(ending->DeliverEndOfStream(), S_OK);
        EXPECT_EQ(run.graph.Delivered(), (std::vector<Bytes>{Pattern(64, 1), Pattern(64, 2)}))
            << "input " << ended << " ended: the backlog leaves unchanged, in order";
        ASSERT_EQ(waiting->DeliverBytes(Pattern(64, 3)), S_OK);
        EXPECT_EQ(run.graph.Delivered().size(), 3u) << "a later sample passes as it comes";
        EXPECT_EQ(run.graph.Delivered().back(), Pattern(64, 3));
        EXPECT_EQ(ending->DeliverBytes(Pattern(64, 4)), VFW_E_SAMPLE_REJECTED_EOS)
            << "nothing is taken after an input's own end of stream";
        EXPECT_EQ(run.graph.Sink()->Events(), std::vector<std::string>(3, "sample"));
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

TEST_F(AudioCrellanGraph, EndOfStreamFollowsEveryInputAndWhatWaited)
{
    Running run(MixerGraph::Consumer::RecordingSink);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(run.source0->DeliverBytes(Pcm16(882, 1000)), S_OK);
    ASSERT_EQ(run.source1->DeliverBytes(Pcm16(882, 3000)), S_OK);
    ASSERT_EQ(run.source1->DeliverEndOfStream(), S_OK);
    ASSERT_EQ(run.source1->DeliverEndOfStream(), S_OK);
    EXPECT_EQ(run.graph.Sink()->Events(), std::vector<std::string>(3, "sample"))
        << "an input that ends twice does not end the output";
    ASSERT_EQ(run.source0->DeliverBytes(Pcm16(882, 1000)), S_OK);
    ASSERT_EQ(run.source0->DeliverEndOfStream(), S_OK);
    std::vector<std::string> events(4, "sample");
    events.push_back("eos");
    EXPECT_EQ(run.graph.Sink()->Events(), events);
    const auto delivered = run.graph.Delivered();
    ASSERT_EQ(delivered.size(), 4u);
    EXPECT_EQ(Pcm16Values(delivered[0]), std::vector<short>(882, 2000));
    for (std::size_t i = 1; i < delivered.size(); ++i)
        EXPECT_EQ(Pcm16Values(delivered[i]), std::vector<short>(882, 1000)) << i;

    // Stopping resets the stream state: a new run ends after both inputs end again.
    ASSERT_EQ(run.graph.Stop(), S_OK);
    run.graph.Sink()->Clear();
    ASSERT_EQ(run.graph.Run(), S_OK);
    ASSERT_EQ(run.source1->DeliverEndOfStream(), S_OK);
    EXPECT_TRUE(run.graph.Sink()->Events().empty());
    ASSERT_EQ(run.source0->DeliverEndOfStream(), S_OK);
    EXPECT_EQ(run.graph.Sink()->Events(), (std::vector<std::string>{"eos"}));
}

// A flush passes on once per cycle, from the first input's BeginFlush to the last one's
// EndFlush, with one input connected as with two, in every cycle of a run; what waited
// before it is thrown away, and the inputs' ends of stream are forgotten.
TEST_F(AudioCrellanGraph, EveryFlushCyclePassesOnAndForgetsWhatCameBefore)
{
    const std::vector<std::string> flushed = {"begin-flush", "end-flush"};
    {
        MixerGraph graph(MixerGraph::Consumer::RecordingSink);
        PcmSource* source = graph.AddSource(0);
        ASSERT_EQ(graph.ConnectOutput(), S_OK);
        ASSERT_EQ(graph.Run(), S_OK);
        for (int cycle = 0; cycle < 2; ++cycle) {
            ASSERT_EQ(source->DeliverBeginFlush(), S_OK);
            ASSERT_EQ(source->DeliverEndFlush(), S_OK);
            EXPECT_EQ(graph.Sink()->Events(), flushed) << "one input, cycle " << cycle;
            graph.Sink()->Clear();
        }
    }
    const struct {
        const char* name;
        int order[4]; // input * 2 + (0 begin, 1 end)
    } orders[] = {{"both begin, then both end", {0, 2, 1, 3}},
                  {"one after the other", {0, 1, 2, 3}}};
    for (const auto& o : orders) {
        Running run(MixerGraph::Consumer::RecordingSink);
        for (int cycle = 0; cycle < 2; ++cycle) {
            // Input 0 ends with a sample waiting for input 1.
            ASSERT_EQ(run.source0->DeliverBytes(Pcm16(4, 100)), S_OK);
            ASSERT_EQ(run.source0->DeliverEndOfStream(), S_OK);
            for (int step : o.order) {
                PcmSource* source = step / 2 == 0 ? run.source0 : run.source1;
                ASSERT_EQ(step % 2 == 0 ? source->DeliverBeginFlush() : source->DeliverEndFlush(), S_OK);
            }
            const std::vector<std::string> expected =
                o.order[1] == 1 ? std::vector<std::string>{"begin-flush", "end-flush", "begin-flush", "end-flush"}
                                : flushed;
            EXPECT_EQ(run.graph.Sink()->Events(), expected) << o.name << ", cycle " << cycle;
            run.graph.Sink()->Clear();
            // Input 0 streams again, and its sample from before the flush is gone.
            ASSERT_EQ(run.source0->DeliverBytes(Pcm16(4, 1000)), S_OK);
            EXPECT_TRUE(run.graph.Delivered().empty()) << o.name << ", cycle " << cycle;
            ASSERT_EQ(run.source1->DeliverBytes(Pcm16(4, 3000)), S_OK);
            const auto delivered = run.graph.Delivered();
            ASSERT_EQ(delivered.size(), 1u) << o.name << ", cycle " << cycle;
            EXPECT_EQ(Pcm16Values(delivered[0]), std::vector<short>(4, 2000)) << o.name << ", cycle " << cycle;
            run.graph.Sink()->Clear();
        }
    }
}

// With one input connected, as the recorder runs under Wine, a flush on it reaches
// downstream and lets go a delivery held there.
TEST_F(AudioCrellanGraph, FlushOnTheOnlyInputReleasesADeliveryHeldDownstream)
{
    MixerGraph graph(MixerGraph::Consumer::RecordingSink);
    PcmSource* source = graph.AddSource(0);
    ASSERT_EQ(graph.ConnectOutput(), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    graph.Sink()->CloseGate();
    HRESULT held = E_PENDING;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread streaming([&] {
        held = source->DeliverBytes(Pcm16(16, 100));
        SetEvent(done);
    });
    ASSERT_TRUE(graph.Sink()->WaitUntilBlocked(5000));
    EXPECT_EQ(source->DeliverBeginFlush(), S_OK);
    const DWORD waited = WaitForSingleObject(done, 5000);
    graph.Sink()->OpenGate(); // lets a delivery still held go, so the test ends either way
    streaming.join();
    CloseHandle(done);
    EXPECT_EQ(source->DeliverEndFlush(), S_OK);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the delivery was let go by the flush";
    EXPECT_EQ(held, S_FALSE);
    EXPECT_EQ(graph.Sink()->Events(), (std::vector<std::string>{"begin-flush", "end-flush"}));
}

// The graph's Stop on the mixer alone, while a pair waits downstream for a flush: Stop lets
// it go and returns, where it used to wait for it while holding the lock that a flush needs.
TEST_F(AudioCrellanGraph, StopReleasesADeliveryHeldDownstream)
{
    MixerGraph graph(MixerGraph::Consumer::RecordingSink);
    PcmSource* source0 = graph.AddSource(0);
    PcmSource* source1 = graph.AddSource(1);
    ASSERT_EQ(graph.ConnectOutput(), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    graph.Sink()->CloseGate();
    ASSERT_EQ(source0->DeliverBytes(Pcm16(16, 100)), S_OK);
    HRESULT held = E_PENDING;
    std::thread streaming([&] { held = source1->DeliverBytes(Pcm16(16, 300)); });
    ASSERT_TRUE(graph.Sink()->WaitUntilBlocked(5000));

    HRESULT stopped = E_PENDING;
    const bool inTime = StopReturnsInTime(graph, stopped, [&] { graph.Sink()->OpenGate(); });
    streaming.join();
    EXPECT_TRUE(inTime) << "Stop returned while the delivery was held";
    EXPECT_EQ(stopped, S_OK);
    EXPECT_EQ(held, S_FALSE) << "the held pair was flushed";
    EXPECT_EQ(graph.MixerState(), State_Stopped);
    EXPECT_EQ(graph.Sink()->Events(), (std::vector<std::string>{"begin-flush", "end-flush"}));
}

// Downstream keeps every buffer of the output (a renderer holding its queue): the pair
// waits for a buffer, holding the receive lock, and only the output going inactive lets it go.
TEST_F(AudioCrellanGraph, StopReleasesADeliveryWaitingForABufferHeldDownstream)
{
    PairWaitingForABuffer pair;
    ASSERT_NO_FATAL_FAILURE(pair.Start());

    HRESULT stopped = E_PENDING;
    const bool inTime = StopReturnsInTime(pair.graph, stopped, [&] { pair.kept.clear(); });
    pair.streaming.join();
    EXPECT_TRUE(inTime) << "Stop returned while the pair waited for a buffer";
    EXPECT_EQ(stopped, S_OK);
    EXPECT_NE(pair.waiting, S_OK) << "the pair found no buffer";
    EXPECT_EQ(pair.graph.MixerState(), State_Stopped);
    EXPECT_TRUE(pair.graph.Delivered().empty());
}

// The same pair waiting for a buffer, and a flush on input 0 first: the flush lets the pair
// go and returns, where it used to wait for it with the filter lock held, and Stop with it.
TEST_F(AudioCrellanGraph, FlushReleasesADeliveryWaitingForABufferHeldDownstream)
{
    PairWaitingForABuffer pair;
    ASSERT_NO_FATAL_FAILURE(pair.Start());

    HRESULT flushed = E_PENDING;
    HANDLE flushDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread flushing([&] {
        flushed = pair.source0->DeliverBeginFlush();
        SetEvent(flushDone);
    });
    const DWORD flushWaited = WaitForSingleObject(flushDone, 3000);
    HRESULT stopped = E_PENDING;
    const bool stopInTime = StopReturnsInTime(pair.graph, stopped, [&] { pair.kept.clear(); });
    flushing.join();
    pair.streaming.join();
    CloseHandle(flushDone);
    EXPECT_EQ(flushWaited, WAIT_OBJECT_0) << "BeginFlush returned while the pair waited for a buffer";
    EXPECT_EQ(flushed, S_OK);
    EXPECT_TRUE(stopInTime) << "Stop returned after the flush";
    EXPECT_EQ(stopped, S_OK);
    EXPECT_NE(pair.waiting, S_OK) << "the pair found no buffer";
    EXPECT_EQ(pair.graph.MixerState(), State_Stopped);
    EXPECT_TRUE(pair.graph.Delivered().empty());
}

// Input 1 connected but silent: input 0's audio waits up to half a second and one of input
// 1's buffers, then passes alone at the mix's level, as it comes, until input 1 delivers
// again. What input 1 then brings for the time input 0 passed alone is dropped as late, and
// the rest mixes.
TEST_F(AudioCrellanGraph, SilentInputHoldsTheOtherBackHalfASecondAtMost)
{
    const std::size_t tenMs = 882; // 16-bit stereo values at 44.1 kHz
    MixerGraph graph(MixerGraph::Consumer::RecordingSink);
    PcmSource* source0 = graph.AddSource(0, 16, 2 * tenMs);
    PcmSource* source1 = graph.AddSource(1, 16, 2 * tenMs);
    ASSERT_EQ(graph.ConnectOutput(), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    // The first buffer has waited as long as the audio that came after it.
    for (int i = 0; i < 51; ++i)
        ASSERT_EQ(source0->DeliverBytes(Pcm16(tenMs, 1000)), S_OK) << "buffer " << i;
    EXPECT_TRUE(graph.Delivered().empty()) << "the first buffer waited 500 ms";
    ASSERT_EQ(source0->DeliverBytes(Pcm16(tenMs, 1000)), S_OK);
    EXPECT_EQ(graph.Delivered().size(), 52u) << "at 510 ms they pass alone";
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(source0->DeliverBytes(Pcm16(tenMs, 1000)), S_OK);
    EXPECT_EQ(graph.Delivered().size(), 62u) << "and then as they come";
    for (const Bytes& buffer : graph.Delivered())
        ASSERT_EQ(Pcm16Values(buffer), std::vector<short>(tenMs, 500)) << "mixed with silence";

    graph.Sink()->Clear();
    for (int i = 0; i < 62; ++i)
        ASSERT_EQ(source1->DeliverBytes(Pcm16(tenMs, -3000)), S_OK);
    EXPECT_TRUE(graph.Delivered().empty()) << "input 1's audio of the time passed is dropped";
    ASSERT_EQ(source1->DeliverBytes(Pcm16(tenMs, 3000)), S_OK);
    EXPECT_TRUE(graph.Delivered().empty()) << "input 1 waits for input 0's next";
    ASSERT_EQ(source0->DeliverBytes(Pcm16(tenMs, 1000)), S_OK);
    const auto delivered = graph.Delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(Pcm16Values(delivered[0]), std::vector<short>(tenMs, 2000));
}

// Start skew well under the bound: the early input's audio all waits and is mixed.
TEST_F(AudioCrellanGraph, SkewBelowTheBoundIsMixed)
{
    const std::size_t tenMs = 882;
    Running run(MixerGraph::Consumer::RecordingSink);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(run.source1->DeliverBytes(Pcm16(tenMs, 3000)), S_OK);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(run.source0->DeliverBytes(Pcm16(tenMs, 1000)), S_OK);
    const auto delivered = run.graph.Delivered();
    ASSERT_EQ(delivered.size(), 40u);
    for (const Bytes& buffer : delivered)
        ASSERT_EQ(Pcm16Values(buffer), std::vector<short>(tenMs, 2000));
}

// The half-second bound holds in formats of many bytes a second too: 400 ms of skew still
// waits and mixes. 16-bit 32-channel 192 kHz audio is 12,288,000 bytes a second, so the
// bound is 6,144,000 bytes, though the bytes of 500 seconds' worth pass 32 bits.
TEST_F(AudioCrellanGraph, SkewBelowTheBoundIsMixedInWideFormats)
{
    const struct {
        DWORD rate;
        WORD channels;
    } cases[] = {{44100, 2}, {192000, 32}};
    for (const auto& c : cases) {
        const std::size_t hundredMs = c.rate / 10 * c.channels; // 16-bit values
        const long bufferBytes = static_cast<long>(2 * hundredMs);
        MixerGraph graph(MixerGraph::Consumer::RecordingSink);
        PcmSource* sources[2];
        for (int input = 0; input < 2; ++input) {
            sources[input] = graph.AddUnconnectedSource(PcmFormat(c.rate, 16, c.channels), bufferBytes);
            ASSERT_EQ(graph.ConnectSource(sources[input], input), S_OK) << c.channels << " channels";
        }
        ASSERT_EQ(graph.ConnectOutput(), S_OK);
        ASSERT_EQ(graph.Run(), S_OK);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(sources[1]->DeliverBytes(Pcm16(hundredMs, 3000)), S_OK);
        EXPECT_TRUE(graph.Delivered().empty()) << c.channels << " channels: 400 ms wait";
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(sources[0]->DeliverBytes(Pcm16(hundredMs, 1000)), S_OK);
        const auto delivered = graph.Delivered();
        ASSERT_EQ(delivered.size(), 4u) << c.channels << " channels";
        for (const Bytes& buffer : delivered)
            ASSERT_EQ(Pcm16Values(buffer), std::vector<short>(hundredMs, 2000)) << c.channels << " channels";
    }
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
    PcmSource* source0 = graph.AddSource(0, 8);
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

// The mixer does not convert: beside 16-bit stereo 44.1 kHz on input 0, another format is
// refused on input 1 and on the output, and a type it cannot average on any pin.
TEST_F(AudioCrellanGraph, OnlyTheFormatInUseIsAccepted)
{
    const struct {
        const char* name;
        DWORD rate;
        WORD bits;
        WORD channels;
    } others[] = {{"8 bit", 44100, 8, 2}, {"mono", 44100, 16, 1}, {"48 kHz", 48000, 16, 2}};
    for (const auto& other : others) {
        MixerGraph graph(MixerGraph::Consumer::RecordingSink);
        PcmSource* source0 = graph.AddSource(0);
        PcmSource* source1 =
            graph.AddUnconnectedSource(PcmFormat(other.rate, other.bits, other.channels));
        EXPECT_TRUE(FAILED(graph.ConnectSource(source1, 1))) << other.name;
        EXPECT_TRUE(FAILED(graph.MixerObject()->SetMediaType(PINDIR_INPUT, &source1->Type(), 1))) << other.name;
        EXPECT_TRUE(FAILED(graph.ConnectOutput(&source1->Type()))) << other.name << " on the output";
        EXPECT_EQ(graph.ConnectOutput(&source0->Type()), S_OK) << other.name;
    }
    MixerGraph graph;
    PcmSource* model = graph.AddUnconnectedSource();
    ComPtr<IPin> input = graph.MixerPin(L"Input 0");
    CMediaType floating(model->Type());
    reinterpret_cast<WAVEFORMATEX*>(floating.Format())->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    EXPECT_NE(input->QueryAccept(&floating), S_OK) << "a float block under the PCM subtype";
    for (WORD bits : {24, 32, 4}) {
        WAVEFORMATEX format = PcmFormat(44100, bits, 2);
        CMediaType type(model->Type());
        ASSERT_TRUE(type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format)));
        EXPECT_NE(input->QueryAccept(&type), S_OK) << bits << " bits";
        EXPECT_TRUE(FAILED(graph.MixerObject()->SetMediaType(PINDIR_INPUT, &type, 0))) << bits << " bits";
    }
}

// Once every pin is disconnected, the next connections set the format: two 8-bit inputs
// after two 16-bit ones are mixed as 8-bit bytes.
TEST_F(AudioCrellanGraph, FormatFollowsNewConnectionsOnceNoPinIsConnected)
{
    TestGraph graph;
    ComPtr<IBaseFilter> mixer;
    ASSERT_EQ(CreateFromCrellan(CLSID_QuenbyAudioMixer, IID_IBaseFilter, &mixer), S_OK);
    ASSERT_EQ(graph.Add(mixer.Get(), QUENBY_AUDIO_MIXER_NAME), S_OK);
    TestSink* sink = TestSink::Create(S_FALSE);
    ComPtr<IBaseFilter> sinkFilter;
    sinkFilter.Attach(sink);
    ASSERT_EQ(graph.Add(sink, L"Sink"), S_OK);
    std::vector<ComPtr<IBaseFilter>> sources;
    auto connectInputs = [&](WORD bits) {
        PcmSource* pair[2];
        for (int i = 0; i < 2; ++i) {
            PcmSource::Options options;
            options.format = PcmFormat(44100, bits, 2);
            options.automatic = false;
            options.waitForBuffer = false;
            pair[i] = PcmSource::Create(options);
            sources.emplace_back();
            sources.back().Attach(pair[i]);
            EXPECT_EQ(graph.Add(pair[i], (L"Source " + std::to_wstring(sources.size())).c_str()), S_OK);
            ComPtr<IPin> input;
            input.Attach(PinById(mixer.Get(), i == 0 ? L"Input 0" : L"Input 1"));
            EXPECT_EQ(graph.Connect(pair[i]->Pin(), input.Get()), S_OK) << bits << " bits, input " << i;
        }
        ComPtr<IPin> output;
        output.Attach(PinById(mixer.Get(), L"Output 0"));
        EXPECT_EQ(graph.Connect(output.Get(), sink->Pin()), S_OK) << bits << " bits";
        return std::make_pair(pair[0], pair[1]);
    };
    auto wide = connectInputs(16);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_EQ(wide.first->DeliverBytes(Pcm16Bytes({1000, -1000})), S_OK);
    ASSERT_EQ(wide.second->DeliverBytes(Pcm16Bytes({3000, -3000})), S_OK);
    ASSERT_EQ(sink->Samples().size(), 1u);
    EXPECT_EQ(Pcm16Values(sink->Samples()[0].data), (std::vector<short>{2000, -2000}));
    ASSERT_EQ(graph.Stop(), S_OK);
    for (const wchar_t* id : {L"Input 0", L"Input 1", L"Output 0"}) {
        ComPtr<IPin> pin;
        pin.Attach(PinById(mixer.Get(), id));
        ASSERT_EQ(graph.DisconnectBoth(pin.Get()), S_OK) << id;
    }
    sink->Clear();

    auto narrow = connectInputs(8);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_EQ(narrow.first->DeliverBytes({200, 200, 200, 200}), S_OK);
    ASSERT_EQ(narrow.second->DeliverBytes({100, 100, 100, 100}), S_OK);
    ASSERT_EQ(sink->Samples().size(), 1u);
    EXPECT_EQ(sink->Samples()[0].data, (Bytes{150, 150, 150, 150}));
    ASSERT_EQ(graph.Stop(), S_OK);
    graph.Close();
}

// The recorder's road with one capture pin: a connected input may be asked about another
// format for itself (its pin reconnects with it), and with one connection gone the other
// input's format is the one in use.
TEST_F(AudioCrellanGraph, ConnectedInputMayChangeItsOwnFormat)
{
    MixerGraph graph;
    PcmSource* source0 = graph.AddSource(0, 8);
    WAVEFORMATEX format = PcmFormat(44100, 16, 2);
    CMediaType capture(source0->Type());
    ASSERT_TRUE(capture.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format)));
    EXPECT_EQ(graph.MixerPin(L"Input 0")->QueryAccept(&capture), S_OK);
    graph.AddSource(1, 8);
    EXPECT_NE(graph.MixerPin(L"Input 0")->QueryAccept(&capture), S_OK) << "input 1 keeps 8 bits";
    EXPECT_EQ(graph.MixerObject()->SetMediaType(PINDIR_INPUT, &source0->Type(), 1), S_OK)
        << "the direct call with the format in use";
}

TEST_F(AudioCrellanGraph, ConnectionsSetTheFormatAfterADirectCall)
{
    // A direct call before any pin is connected, with an 8-bit type: the 16-bit connections
    // that follow set the format.
    MixerGraph graph;
    PcmSource* model = graph.AddUnconnectedSource(8);
    ASSERT_EQ(graph.MixerObject()->SetMediaType(PINDIR_INPUT, &model->Type(), 1), S_OK);
    PcmSource* source0 = graph.AddSource(0, 16);
    PcmSource* source1 = graph.AddSource(1, 16);
    ASSERT_EQ(graph.ConnectOutput(), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_EQ(source0->DeliverBytes(Pcm16Bytes({1000, -1000, 300})), S_OK);
    ASSERT_EQ(source1->DeliverBytes(Pcm16Bytes({3000, -3000, -301})), S_OK);
    EXPECT_EQ(Pcm16Values(graph.Delivered().at(0)), (std::vector<short>{2000, -2000, -1}));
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
    ASSERT_EQ(run.graph.Sink()->Events(), std::vector<std::string>(2, "sample"));
    auto samples = run.graph.Sink()->Samples();
    EXPECT_EQ(samples[0].data.size(), static_cast<std::size_t>(oneSecond));
    EXPECT_EQ(samples[0].timeResult, S_OK);
    EXPECT_EQ(samples[0].start, 0);
    EXPECT_EQ(samples[1].timeResult, S_OK) << "each piece carries the times of what it holds";
    EXPECT_EQ(samples[1].start, samples[0].stop);

    // Input 0's last 2000 bytes wait for input 1; after them input 1 passes alone.
    ASSERT_EQ(run.source0->DeliverEndOfStream(), S_OK);
    ASSERT_EQ(run.source1->DeliverBytes(Pcm16((oneSecond + 4000) / 2, 500)), S_OK);
    samples = run.graph.Sink()->Samples();
    std::vector<short> all;
    for (const ReceivedSample& sample : samples) {
        ASSERT_LE(sample.data.size(), static_cast<std::size_t>(oneSecond));
        const std::vector<short> values = Pcm16Values(sample.data);
        all.insert(all.end(), values.begin(), values.end());
    }
    std::vector<short> expected((oneSecond + 2000) / 2, 200);
    expected.resize((oneSecond + 4000) / 2, 300);
    expected.resize(oneSecond + 3000, 500);
    EXPECT_EQ(all, expected);
}

// Each output buffer carries the times of the audio it holds: input 0's for a mix, split in
// proportion where a pair takes part of a sample, and an input's own where it passes alone.
TEST_F(AudioCrellanGraph, OutputCarriesTheTimesOfWhatItHolds)
{
    const REFERENCE_TIME tenMs = 100000;
    const std::size_t tenMsValues = 882;
    const std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> thirds = {
        {0, tenMs}, {tenMs, 2 * tenMs}, {2 * tenMs, 3 * tenMs}};
    const struct {
        const char* name;
        std::vector<int> thirdsOn; // inputs that deliver three 10 ms samples; the others one of 30 ms
    } rows[] = {{"input 0 in thirds", {0}}, {"input 1 in thirds", {1}}, {"both in thirds", {0, 1}}};
    for (const auto& r : rows) {
        Running run(MixerGraph::Consumer::RecordingSink);
        for (int input : {0, 1}) {
            PcmSource* source = input == 0 ? run.source0 : run.source1;
            const REFERENCE_TIME offset = input == 0 ? 0 : 7 * tenMs; // input 1's clock differs
            if (std::find(r.thirdsOn.begin(), r.thirdsOn.end(), input) != r.thirdsOn.end()) {
                for (const auto& third : thirds)
                    ASSERT_EQ(source->DeliverSample(TimedSample(Pcm16(tenMsValues, 1000),
                                                                offset + third.first,
                                                                offset + third.second)),
                              S_OK);
            } else {
                ASSERT_EQ(source->DeliverSample(
                              TimedSample(Pcm16(3 * tenMsValues, 1000), offset, offset + 3 * tenMs)),
                          S_OK);
            }
        }
        const auto samples = run.graph.Sink()->Samples();
        ASSERT_EQ(samples.size(), 3u) << r.name;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(samples[i].timeResult, S_OK) << r.name << ", buffer " << i;
            EXPECT_EQ(samples[i].start, thirds[i].first) << r.name << ", buffer " << i;
            EXPECT_EQ(samples[i].stop, thirds[i].second) << r.name << ", buffer " << i;
        }
    }

    Running run(MixerGraph::Consumer::RecordingSink);
    ASSERT_EQ(run.source0->DeliverSample(TimedSample(Pcm16(4, 1), 1000, 2000)), S_OK);
    ASSERT_EQ(run.source0->DeliverEndOfStream(), S_OK);
    ASSERT_EQ(run.source1->DeliverSample(TimedSample(Pcm16(4, 1), 5000, 6000)), S_OK);
    ASSERT_EQ(run.source1->DeliverSample(TimedSample(Pcm16(4, 1), 6000, 7000)), S_OK);
    const auto samples = run.graph.Sink()->Samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].start, 1000) << "a mix carries input 0's times";
    EXPECT_EQ(samples[0].stop, 2000);
    EXPECT_EQ(samples[1].start, 6000) << "audio alone carries its own input's times";
    EXPECT_EQ(samples[1].stop, 7000);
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
