// The framework in real graphs: test sources, the test filter and the Sample Grabber or a
// recording sink, run, paused, flushed and stopped by the platform's filter graph manager.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "GraphTesting.h"
#include "PcmSource.h"
#include "PlainSampleAllocator.h"
#include "TestMultiFilter.h"
#include "TestSink.h"

namespace {

// Fills in nothing but the data, so times and flags keep SourceSample's defaults. The first test
// below shows the effect: such a sample arrives with VFW_E_SAMPLE_TIME_NOT_SET and with both flags
// false.
SourceSample Sample(size_t length, BYTE seed)
{
    SourceSample sample;
    sample.data = Pattern(length, seed);
    return sample;
}

// Holds the graph and checks for leaks. A test creates its filters, hands them to Build, streams,
// closes the graph and then expects its own last Release on each of them to return 0.
class GraphStreamingTest : public ::testing::Test {
protected:
    // Adds the filters and connects source i to input i and output 0 to the consumer.
    void Build(const std::vector<PcmSource*>& sources, TestMultiFilter* pFilter, IBaseFilter* pConsumer)
    {
        ASSERT_EQ(S_OK, m_graph.Created());
        ASSERT_EQ(S_OK, m_graph.Add(pFilter, L"Multi"));
        ASSERT_EQ(S_OK, m_graph.Add(pConsumer, L"Consumer"));
        // The inputs are connected before the output because the output pin offers no media type
        // until input 0 is connected; in the other order the consumer would find nothing to agree
        // on.
        for (size_t i = 0; i < sources.size(); ++i) {
            ASSERT_EQ(S_OK, m_graph.Add(sources[i], (L"Source " + std::to_wstring(i)).c_str()));
            ASSERT_EQ(S_OK, m_graph.Connect(sources[i]->Pin(), pFilter->InputPin(static_cast<int>(i))));
        }
        // The consumer is known only as an IBaseFilter, either the grabber or a TestSink, so its
        // input is found by enumeration: the first pin is taken. The fetched count may be NULL
        // because one pin is asked for.
        IEnumPins* pEnum = nullptr;
        ASSERT_EQ(S_OK, pConsumer->EnumPins(&pEnum));
        IPin* pIn = nullptr;
        ASSERT_EQ(S_OK, pEnum->Next(1, &pIn, nullptr));
        pEnum->Release();
        EXPECT_EQ(S_OK, m_graph.Connect(pFilter->OutputPin(0), pIn));
        pIn->Release();
    }

    // Every kit object made by a test (filters, their pins, sources, sinks) is gone by its end.
    void TearDown() override
    {
        // The graph has to let go of its filters before the objects are counted. The tests here
        // have already closed it themselves, so Close must also work on a graph that is closed.
        m_graph.Close();
        EXPECT_EQ(m_objects, CBaseObject::ObjectsActive());
    }

    // Declared first, so it is constructed before the graph and destroyed after it; the graph's
    // interfaces must not outlive the apartment.
    ComApartment m_com;
    TestGraph m_graph;
    // Taken while the fixture is constructed, before the test body makes anything. TearDown
    // compares against this baseline, not against zero.
    const LONG m_objects = CBaseObject::ObjectsActive();
};

TEST_F(GraphStreamingTest, SamplesReachTheGrabberWithTheirFlagsAndTimes)
{
    // The queued samples cover three cases: times with both flags, times that start where the
    // previous sample stopped (232199) with no flags, and neither times nor flags.
    PcmSource* pSource = PcmSource::Create();
    SourceSample first = TimedSample(Pattern(4096, 1), 0, 232199);
    first.syncPoint = true;
    first.discontinuity = true;
    pSource->QueueSample(first);
    pSource->QueueSample(TimedSample(Pattern(4096, 2), 232199, 464399));
    pSource->QueueSample(Sample(1000, 3)); // no times, no flags
    TestMultiFilter* pFilter = TestMultiFilter::Create();
    GrabberRecorder recorder;
    IBaseFilter* pGrabber = nullptr;
    ASSERT_EQ(S_OK, CreateAudioGrabber(&recorder, &pGrabber));
    Build({pSource}, pFilter, pGrabber);

    ASSERT_TRUE(SUCCEEDED(m_graph.Run()));
    // Samples arrive on a streaming thread, so Run can return before they are through. Stopping
    // without this wait could cut the stream short of three samples.
    ASSERT_TRUE(WaitFor([&] { return recorder.Count() == 3; }));
    EXPECT_EQ(S_OK, m_graph.Stop());

    auto buffers = recorder.Buffers();
    ASSERT_EQ(3u, buffers.size());
    struct Expected {
        size_t length;
        BYTE seed;
        HRESULT time;
        REFERENCE_TIME start, stop;
        bool sync, discontinuity;
    } expected[] = {
        {4096, 1, S_OK, 0, 232199, true, true},
        {4096, 2, S_OK, 232199, 464399, false, false},
        {1000, 3, VFW_E_SAMPLE_TIME_NOT_SET, 0, 0, false, false},
    };
    for (size_t i = 0; i < 3; ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(Pattern(e.length, e.seed), buffers[i].data) << i;
        EXPECT_EQ(e.time, buffers[i].timeResult) << i;
        // The zeros in the third row are fillers: without a time the start and stop values mean
        // nothing, so only the result code is compared.
        if (e.time == S_OK) {
            EXPECT_EQ(e.start, buffers[i].start) << i;
            EXPECT_EQ(e.stop, buffers[i].stop) << i;
        }
        EXPECT_EQ(e.sync, buffers[i].syncPoint) << i;
        EXPECT_EQ(e.discontinuity, buffers[i].discontinuity) << i;
    }

    // The graph holds references on its filters. It is closed first so that the Release calls
    // below drop the last reference and can be expected to return 0.
    m_graph.Close();
    EXPECT_EQ(0u, pGrabber->Release());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0u, pSource->Release());
}

TEST_F(GraphStreamingTest, ReceiveIsRefusedWhileStoppedAndWhileFlushing)
{
    // The test calls Receive itself through IMemInputPin, so the source is needed just to connect
    // the input and its thread plays no part in the results.
    PcmSource* pSource = PcmSource::CreateManual();
    TestMultiFilter* pFilter = TestMultiFilter::Create();
    // S_FALSE is the sink's answer to whether Receive can block. The output then delivers on the
    // calling thread, so a sample has reached the sink by the time Receive returns and no waiting
    // is needed.
    TestSink* pSink = TestSink::Create(S_FALSE);
    Build({pSource}, pFilter, pSink);
    SampleFactory samples;
    IMemInputPin* pInput = nullptr;
    ASSERT_EQ(S_OK, pFilter->InputPin(0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput)));

    // The steps run in order and build on each other, and receivesAfter is a running total. A
    // refused sample leaves it alone: it is 1 after the paused step, still 1 while flushing, 2
    // once the flush has ended, 3 when running and still 3 after the stop.
    struct Step {
        const char* name;
        std::function<void()> before;
        HRESULT result;
        size_t receivesAfter;
    } steps[] = {
        {"stopped", [] {}, VFW_E_WRONG_STATE, 0},
        {"paused", [&] { m_graph.Pause(); }, S_OK, 1},
        {"flushing", [&] { EXPECT_EQ(S_OK, pFilter->InputPin(0)->BeginFlush()); }, S_FALSE, 1},
        {"flush ended", [&] { EXPECT_EQ(S_OK, pFilter->InputPin(0)->EndFlush()); }, S_OK, 2},
        {"running", [&] { m_graph.Run(); }, S_OK, 3},
        {"stopped again", [&] { m_graph.Stop(); }, VFW_E_WRONG_STATE, 3},
    };
    for (const Step& step : steps) {
        step.before();
        IMediaSample* pSample = samples.Make(Pattern(100, 9));
        ASSERT_NE(nullptr, pSample);
        EXPECT_EQ(step.result, pInput->Receive(pSample)) << step.name;
        EXPECT_EQ(step.receivesAfter, pFilter->Receives().size()) << step.name;
        // A result of 0 shows that nobody kept a reference to the input sample, whether it was
        // accepted or refused.
        EXPECT_EQ(0u, pSample->Release()) << step.name;
    }
    // The flush went on downstream, and the accepted samples were delivered.
    EXPECT_EQ(1, pFilter->BeginFlushCount());
    EXPECT_EQ(1, pSink->BeginFlushCount());
    EXPECT_EQ(1, pSink->EndFlushCount());
    EXPECT_EQ(3u, pSink->Samples().size());

    // An outside reference on a pin also holds one on the filter. It has to go before the filter's
    // own Release below can return 0.
    pInput->Release();
    m_graph.Close();
    EXPECT_EQ(0u, pSink->Release());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0u, pSource->Release());
}

// Manual-reset events, closed when the test ends.
class Events {
public:
    explicit Events(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            // Manual reset and initially unset. Once set, a handle stays set, so a thread that
            // starts waiting after SetEvent still gets through and the signal cannot be missed.
            m_handles.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        }
    }
    ~Events()
    {
        for (HANDLE handle : m_handles) {
            CloseHandle(handle);
        }
    }
    // A copy would hold the same handles, and both destructors would close them.
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;
    HANDLE operator[](size_t i) const { return m_handles[i]; }

private:
    std::vector<HANDLE> m_handles;
};

// Each input streams from a thread of its own. Input 0's first Receive, and its end of
// stream, are held in the filter until input 1's thread is on its way to the same hook, so
// that a hook not serialised with the other input's would be entered twice at once.
TEST_F(GraphStreamingTest, TwoInputsReachReceiveAndEndOfStreamOneAtATime)
{
    const int perSource = 15;
    PcmSource* sources[2] = {PcmSource::CreateManual(), PcmSource::CreateManual()};
    // Indexes into events, in pairs for Receive and end of stream: the filter signals the held
    // event from inside the hook and stays there until the release event is set.
    enum { kReceiveHeld, kReceiveRelease, kEndHeld, kEndRelease };
    Events events(4);
    TestFilterOptions options;
    options.inputs = 2;
    options.firstReceive = {events[kReceiveHeld], events[kReceiveRelease]};
    options.firstEndOfStream = {events[kEndHeld], events[kEndRelease]};
    TestMultiFilter* pFilter = TestMultiFilter::Create(options);
    GrabberRecorder recorder;
    IBaseFilter* pGrabber = nullptr;
    ASSERT_EQ(S_OK, CreateAudioGrabber(&recorder, &pGrabber));
    Build({sources[0], sources[1]}, pFilter, pGrabber);
    ASSERT_TRUE(SUCCEEDED(m_graph.Run()));

    DWORD threadIds[2] = {0, 0};
    // Each thread writes only its own slot of threadIds, and the slots are read after both threads
    // are joined, so no lock is needed. The seeds keep the sources apart: source 0 uses 0 to 14
    // and source 1 uses 100 to 114.
    auto stream = [&](int s) {
        threadIds[s] = GetCurrentThreadId();
        for (int i = 0; i < perSource; ++i) {
            EXPECT_EQ(S_OK, sources[s]->DeliverSample(Sample(512, static_cast<BYTE>(s * 100 + i))));
        }
    };
    std::thread first([&] { stream(0); });
    // The second thread is not started until input 0 is known to be inside the hook. Otherwise
    // input 1 could get there first and the overlap would not be provoked.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(events[kReceiveHeld], 5000));
    std::thread second([&] {
        // Set before delivering, not after. When the hooks are serialised, input 1 cannot enter
        // until input 0 has left, so with the order reversed the two would wait for each other.
        SetEvent(events[kReceiveRelease]);
        stream(1);
    });
    first.join();
    second.join();

    // The same arrangement again for end of stream. It starts after both streaming threads are
    // joined, so no Receive is still under way from either source.
    std::thread firstEnd([&] { EXPECT_EQ(S_OK, sources[0]->DeliverEndOfStream()); });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(events[kEndHeld], 5000));
    std::thread secondEnd([&] {
        SetEvent(events[kEndRelease]);
        EXPECT_EQ(S_OK, sources[1]->DeliverEndOfStream());
    });
    firstEnd.join();
    secondEnd.join();
    // The joins show that the sources have finished, not that the grabber has been given all 30
    // buffers, since the output may pass samples on from a thread of its own.
    ASSERT_TRUE(WaitFor([&] { return recorder.Count() == 2u * perSource; }));
    EXPECT_EQ(S_OK, m_graph.Stop());

    auto receives = pFilter->Receives();
    ASSERT_EQ(2u * perSource, receives.size());
    EXPECT_EQ(1, pFilter->MaxConcurrentReceives());
    EXPECT_EQ(2u, pFilter->EndOfStreams().size());
    EXPECT_EQ(1, pFilter->MaxConcurrentEndOfStreams());
    // Collects the thread ids per input. A set equal to one id proves that all 15 Receives of that
    // input ran on the thread that delivered them, with no hand-over before the hook.
    std::set<DWORD> threads[2];
    for (const auto& r : receives) {
        threads[r.index].insert(r.threadId);
    }
    EXPECT_EQ(std::set<DWORD>{threadIds[0]}, threads[0]);
    EXPECT_EQ(std::set<DWORD>{threadIds[1]}, threads[1]);

    m_graph.Close();
    EXPECT_EQ(0u, pGrabber->Release());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0u, sources[0]->Release());
    EXPECT_EQ(0u, sources[1]->Release());
}

TEST_F(GraphStreamingTest, OutputQueueHasAThreadOnlyWhenDownstreamMayBlock)
{
    struct Case {
        HRESULT canBlock;
        bool queued;
    } cases[] = {{S_OK, true}, {S_FALSE, false}};
    for (const Case& c : cases) {
        // Each case has a graph of its own, so the second starts with fresh filters; the fixture's
        // graph stays empty here.
        TestGraph graph;
        PcmSource* pSource = PcmSource::Create();
        for (BYTE i = 0; i < 3; ++i) {
            pSource->QueueSample(Sample(256, i));
        }
        TestMultiFilter* pFilter = TestMultiFilter::Create();
        TestSink* pSink = TestSink::Create(c.canBlock);
        ASSERT_EQ(S_OK, graph.Add(pSource, L"Source"));
        ASSERT_EQ(S_OK, graph.Add(pFilter, L"Multi"));
        ASSERT_EQ(S_OK, graph.Add(pSink, L"Sink"));
        ASSERT_EQ(S_OK, graph.Connect(pSource->Pin(), pFilter->InputPin(0)));
        ASSERT_EQ(S_OK, graph.Connect(pFilter->OutputPin(0), pSink->Pin()));

        ASSERT_TRUE(SUCCEEDED(graph.Run()));
        // The queue exists between activation and Stop, so it must be inspected while the graph
        // runs. After the Stop below the pointer is expected to be NULL again.
        ASSERT_NE(nullptr, pFilter->OutputPin(0)->OutputQueue());
        EXPECT_EQ(c.queued, pFilter->OutputPin(0)->OutputQueue()->IsQueued() != FALSE);
        // End of stream comes behind the last sample, so once the sink has seen it, all three
        // samples have been recorded too.
        ASSERT_TRUE(WaitFor([&] { return !pSink->EndOfStreamThreads().empty(); }));
        EXPECT_EQ(S_OK, graph.Stop());
        EXPECT_EQ(nullptr, pFilter->OutputPin(0)->OutputQueue());

        DWORD sourceThread = pSource->DeliveryThreadId();
        auto samples = pSink->Samples();
        ASSERT_EQ(3u, samples.size()) << "queued " << c.queued;
        for (BYTE i = 0; i < 3; ++i) {
            EXPECT_EQ(Pattern(256, i), samples[i].data);
            // One comparison serves both cases. With S_OK the samples must come from a thread
            // other than the source's; with S_FALSE they must come from the source's own thread.
            EXPECT_EQ(c.queued, samples[i].threadId != sourceThread) << "queued " << c.queued;
        }
        auto eos = pSink->EndOfStreamThreads();
        ASSERT_EQ(1u, eos.size());
        EXPECT_EQ(c.queued, eos[0] != sourceThread);
        if (c.queued) {
            // End of stream has to travel through the same queue as the samples. If it were sent
            // directly from the source's thread, it could overtake samples still waiting there.
            EXPECT_EQ(samples[0].threadId, eos[0]);
        }

        graph.Close();
        EXPECT_EQ(0u, pSink->Release());
        EXPECT_EQ(0u, pFilter->Release());
        EXPECT_EQ(0u, pSource->Release());
    }
}

TEST_F(GraphStreamingTest, FlushGetsThroughWhileAReceiveIsBlockedDownstream)
{
    PcmSource* pSource = PcmSource::CreateManual();
    TestMultiFilter* pFilter = TestMultiFilter::Create();
    TestSink* pSink = TestSink::Create(S_FALSE); // delivered on the streaming thread
    Build({pSource}, pFilter, pSink);
    ASSERT_TRUE(SUCCEEDED(m_graph.Run()));

    pSink->CloseGate();
    struct Delivery {
        PcmSource* pSource;
        // E_PENDING marks a delivery that has not returned yet. The thread overwrites it, and it
        // is read after the thread has ended.
        HRESULT result;
    } delivery{pSource, E_PENDING};
    // A thread handle can be waited on with a timeout, which std::thread::join does not offer, so
    // a flush that fails to free the Receive shows up as a failed expectation at the wait.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID pv) WINAPI -> DWORD {
            auto* pDelivery = static_cast<Delivery*>(pv);
            pDelivery->result = pDelivery->pSource->DeliverSample(Sample(128, 5));
            return 0;
        },
        &delivery, 0, nullptr);
    // The flush must meet a Receive that is really stuck in the sink. Without this wait BeginFlush
    // could come before the sample, which would then be refused without ever blocking.
    ASSERT_TRUE(pSink->WaitUntilBlocked(5000));

    // The blocked Receive holds the receive lock; the flush needs only the filter lock.
    EXPECT_EQ(S_OK, pFilter->InputPin(0)->BeginFlush());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
    CloseHandle(thread);
    EXPECT_EQ(S_FALSE, delivery.result);
    // EndFlush follows the end of the streaming call. If it came earlier, the interrupted sample
    // could meet an input that accepts data again.
    EXPECT_EQ(S_OK, pFilter->InputPin(0)->EndFlush());
    EXPECT_EQ(1, pSink->BeginFlushCount());
    EXPECT_EQ(1, pSink->EndFlushCount());
    EXPECT_TRUE(pSink->Samples().empty());

    // Streaming goes on after the flush.
    pSink->OpenGate();
    // Delivered on the test's own thread, and the sink does not ask for a queue, so the sample is
    // in the sink's list as soon as the call returns.
    EXPECT_EQ(S_OK, pSource->DeliverSample(Sample(128, 6)));
    ASSERT_EQ(1u, pSink->Samples().size());
    EXPECT_EQ(Pattern(128, 6), pSink->Samples()[0].data);
    EXPECT_EQ(S_OK, m_graph.Stop());

    m_graph.Close();
    EXPECT_EQ(0u, pSink->Release());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0u, pSource->Release());
}

TEST_F(GraphStreamingTest, BuffersWithoutSampleProperties2GetFlagsTimesAndMediaTimes)
{
    PcmSource* pSource = PcmSource::Create();
    SourceSample first = TimedSample(Pattern(512, 1), 1000, 2000);
    first.syncPoint = true;
    first.discontinuity = true;
    first.hasMediaTime = true;
    first.mediaStart = 44;
    first.mediaStop = 88;
    pSource->QueueSample(first);
    // The second sample carries neither times nor flags, so values left over from the first, for
    // instance in a reused buffer, would show in the checks below.
    pSource->QueueSample(Sample(512, 2));
    TestMultiFilter* pFilter = TestMultiFilter::Create();
    TestSink* pSink = TestSink::Create(S_FALSE);
    // The sink offers its own allocator, which the output pin takes.
    PlainSampleAllocator* pAllocator = PlainSampleAllocator::Create();
    ASSERT_NE(nullptr, pAllocator);
    // Done before Build so that the sink already has this allocator to offer when the output pin
    // connects.
    ASSERT_EQ(S_OK, pSink->Pin()->NotifyAllocator(pAllocator, FALSE));
    Build({pSource}, pFilter, pSink);
    // Confirms that the output really uses the offered allocator. Without this the test could pass
    // with ordinary buffers and prove nothing about these.
    ASSERT_EQ(static_cast<IMemAllocator*>(pAllocator), pFilter->OutputPin(0)->Allocator());

    ASSERT_TRUE(SUCCEEDED(m_graph.Run()));
    ASSERT_TRUE(WaitFor([&] { return !pSink->EndOfStreamThreads().empty(); }));
    EXPECT_EQ(S_OK, m_graph.Stop());

    auto samples = pSink->Samples();
    ASSERT_EQ(2u, samples.size());
    EXPECT_EQ(Pattern(512, 1), samples[0].data);
    EXPECT_EQ(S_OK, samples[0].timeResult);
    EXPECT_EQ(1000, samples[0].start);
    EXPECT_EQ(2000, samples[0].stop);
    EXPECT_TRUE(samples[0].syncPoint);
    EXPECT_TRUE(samples[0].discontinuity);
    EXPECT_EQ(S_OK, samples[0].mediaTimeResult);
    EXPECT_EQ(44, samples[0].mediaStart);
    EXPECT_EQ(88, samples[0].mediaStop);
    EXPECT_EQ(Pattern(512, 2), samples[1].data);
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, samples[1].timeResult);
    EXPECT_FALSE(samples[1].syncPoint);
    EXPECT_FALSE(samples[1].discontinuity);
    EXPECT_NE(S_OK, samples[1].mediaTimeResult);

    m_graph.Close();
    EXPECT_EQ(0u, pSink->Release());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0u, pSource->Release());
    // Released last, because the connected pins hold references to the allocator too; 0 shows that
    // they have given them up.
    EXPECT_EQ(0u, pAllocator->Release());
}

TEST_F(GraphStreamingTest, SampleChangingToARefusedTypeEndsTheStreamUntilTheNextFlushOrStop)
{
    PcmSource* pSource = PcmSource::CreateManual();
    TestMultiFilter* pFilter = TestMultiFilter::Create();
    TestSink* pSink = TestSink::Create(S_FALSE);
    Build({pSource}, pFilter, pSink);
    // A paused graph already accepts samples, so running it is not necessary. SUCCEEDED is used
    // because Pause may return S_FALSE while the change of state is still completing.
    ASSERT_TRUE(SUCCEEDED(m_graph.Pause()));
    SampleFactory samples;
    IMemInputPin* pInput = nullptr;
    ASSERT_EQ(S_OK, pFilter->InputPin(0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput)));

    WAVEFORMATEX otherRate = PcmFormat(22050, 16, 2);
    CMediaType accepted;
    ASSERT_EQ(S_OK, CreateAudioMediaType(&otherRate, &accepted, TRUE));
    CMediaType refused(&MEDIATYPE_Video);
    auto flush = [&] {
        EXPECT_EQ(S_OK, pFilter->InputPin(0)->BeginFlush());
        EXPECT_EQ(S_OK, pFilter->InputPin(0)->EndFlush());
    };
    auto restart = [&] {
        EXPECT_EQ(S_OK, m_graph.Stop());
        EXPECT_TRUE(SUCCEEDED(m_graph.Pause()));
    };
    // Both counts are running totals. A refusal adds an end of stream but no Receive, taking the
    // counts from 1 and 0 to 1 and 1. The plain sample after it fails and changes neither. A
    // flush, or a stop followed by a pause, lifts the block, so the next plain sample raises the
    // Receives to 2 and later to 3.
    struct Step {
        const char* name;
        std::function<void()> before;
        CMediaType* pType; // NULL: a plain sample
        HRESULT result;
        size_t receives;
        size_t endOfStreams;
    } steps[] = {
        {"accepted type", [] {}, &accepted, S_OK, 1, 0},
        {"refused type", [] {}, &refused, VFW_E_INVALIDMEDIATYPE, 1, 1},
        {"plain sample after the refusal", [] {}, nullptr, VFW_E_RUNTIME_ERROR, 1, 1},
        {"plain sample after a flush", flush, nullptr, S_OK, 2, 1},
        {"refused type again", [] {}, &refused, VFW_E_INVALIDMEDIATYPE, 2, 2},
        {"plain sample after the second refusal", [] {}, nullptr, VFW_E_RUNTIME_ERROR, 2, 2},
        {"plain sample after stopping", restart, nullptr, S_OK, 3, 2},
    };
    for (const Step& step : steps) {
        step.before();
        IMediaSample* pSample = samples.Make(Pattern(64, 4));
        ASSERT_NE(nullptr, pSample);
        // A sample without a type means that the format is unchanged, so the type is attached only
        // in the steps that test a change.
        if (step.pType != nullptr) {
            ASSERT_EQ(S_OK, pSample->SetMediaType(step.pType));
        }
        EXPECT_EQ(step.result, pInput->Receive(pSample)) << step.name;
        EXPECT_EQ(step.receives, pFilter->Receives().size()) << step.name;
        EXPECT_EQ(step.endOfStreams, pFilter->EndOfStreams().size()) << step.name;
        EXPECT_EQ(0u, pSample->Release()) << step.name;
    }
    // Both refusals were also announced downstream. The sink takes calls on the caller's thread,
    // so no waiting is needed before counting.
    EXPECT_EQ(2u, pSink->EndOfStreamThreads().size());

    pInput->Release();
    m_graph.Close();
    EXPECT_EQ(0u, pSink->Release());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0u, pSource->Release());
}

// The Receive holds its output buffer until Stop has begun: a Stop that did not wait for it
// would make the output inactive under it.
TEST_F(GraphStreamingTest, StopWaitsForAReceiveThatIsPassingASampleOn)
{
    PcmSource* pSource = PcmSource::CreateManual();
    Events stopBegun(1);
    TestFilterOptions options;
    options.stopBegun = stopBegun[0];
    TestMultiFilter* pFilter = TestMultiFilter::Create(options);
    TestSink* pSink = TestSink::Create(S_OK); // the output queue gets a thread
    Build({pSource}, pFilter, pSink);
    ASSERT_TRUE(SUCCEEDED(m_graph.Run()));

    HRESULT delivered = E_PENDING;
    std::thread streaming([&] { delivered = pSource->DeliverSample(Sample(256, 1)); });
    // The filter lists a Receive while it is still going on. Waiting for hasBuffer makes sure that
    // Stop is called when the Receive already has an output buffer in hand.
    ASSERT_TRUE(WaitFor([&] {
        auto receives = pFilter->Receives();
        return !receives.empty() && receives[0].hasBuffer;
    }));
    EXPECT_EQ(S_OK, m_graph.Stop());
    // Read before the join: joining first would let the Receive finish and hide a Stop that had
    // returned too early. E_PENDING stands for a Receive without a result yet.
    const HRESULT resultWhenStopped = pFilter->Receives()[0].result;
    streaming.join();

    EXPECT_NE(E_PENDING, resultWhenStopped) << "Stop returned while the Receive went on";
    auto receives = pFilter->Receives();
    ASSERT_EQ(1u, receives.size());
    EXPECT_TRUE(receives[0].hadQueue) << "the output was made inactive under the Receive";
    EXPECT_EQ(S_OK, receives[0].result);
    EXPECT_EQ(S_OK, delivered);
    EXPECT_EQ(nullptr, pFilter->OutputPin(0)->OutputQueue());

    m_graph.Close();
    EXPECT_EQ(0u, pSink->Release());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0u, pSource->Release());
}

TEST_F(GraphStreamingTest, StoppingWhileTheStreamingThreadDeliversManyTimesOver)
{
    const int rounds = 150;
    PcmSource* pSource = PcmSource::Create();
    // The cast wraps the seed after 255, so sample 256 has the data of sample 0. That does no
    // harm, as this test does not compare contents.
    for (int i = 0; i < 400; ++i) {
        pSource->QueueSample(Sample(64, static_cast<BYTE>(i)));
    }
    TestMultiFilter* pFilter = TestMultiFilter::Create();
    TestSink* pSink = TestSink::Create(S_OK);
    Build({pSource}, pFilter, pSink);

    for (int round = 0; round < rounds; ++round) {
        // Receives pile up over all rounds, so progress is measured from the count at the start of
        // the round. Stopping as soon as it grows makes Stop meet the streaming thread in the
        // middle of its deliveries.
        const size_t before = pFilter->Receives().size();
        ASSERT_TRUE(SUCCEEDED(m_graph.Run())) << "round " << round;
        ASSERT_TRUE(WaitFor([&] { return pFilter->Receives().size() > before; })) << "round " << round;
        ASSERT_EQ(S_OK, m_graph.Stop()) << "round " << round;
        ASSERT_EQ(nullptr, pFilter->OutputPin(0)->OutputQueue()) << "round " << round;
    }
    // Results other than S_OK are allowed, since a Stop may cut a Receive short. What may not
    // remain after the last Stop is one that never finished.
    for (const auto& receive : pFilter->Receives()) {
        ASSERT_NE(E_PENDING, receive.result);
        // A sample went on only into a queue that was still there.
        if (receive.result == S_OK) {
            ASSERT_TRUE(receive.hadQueue);
        }
    }

    m_graph.Close();
    EXPECT_EQ(0u, pSink->Release());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0u, pSource->Release());
}

} // namespace
