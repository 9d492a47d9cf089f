// COutputQueue delivering to a recording sink that a running graph has made ready to stream.

#include <gtest/gtest.h>

#include <streams.h>

#include "GraphTesting.h"
#include "PcmSource.h"
#include "TestSink.h"

namespace {

// Feeds samples, end-of-stream and flush calls into a COutputQueue and checks what reaches the
// sink, on which thread and in which order. Each test calls Start with the sink's ReceiveCanBlock
// answer, which settles whether an automatic queue delivers through its own thread or on the
// caller's. Direct delivery is checked at once, while threaded tests poll with WaitFor or close
// the sink's gate to hold the thread at a known point. Each queue is destroyed before the sink it
// delivers to is released.
class OutputQueueTest : public ::testing::Test {
protected:
    // A running graph of a manual source and a sink that answers ReceiveCanBlock so.
    void Start(HRESULT canBlock)
    {
        m_pSource = PcmSource::CreateManual();
        m_pSink = TestSink::Create(canBlock);
        ASSERT_EQ(S_OK, m_graph.Add(m_pSource, L"Source"));
        ASSERT_EQ(S_OK, m_graph.Add(m_pSink, L"Sink"));
        ASSERT_EQ(S_OK, m_graph.Connect(m_pSource->Pin(), m_pSink->Pin()));
        ASSERT_TRUE(SUCCEEDED(m_graph.Run()));
    }
    void TearDown() override
    {
        // The graph goes first, since it holds references to both filters and the releases below
        // must reach zero.
        m_graph.Close();
        if (m_pSink != nullptr) {
            EXPECT_EQ(0u, m_pSink->Release());
        }
        if (m_pSource != nullptr) {
            EXPECT_EQ(0u, m_pSource->Release());
        }
        EXPECT_EQ(m_objects, CBaseObject::ObjectsActive());
    }
    // A sample whose one reference goes to the queue.
    IMediaSample* Sample(BYTE value) { return m_samples.Make(std::vector<BYTE>(8, value)); }

    ComApartment m_com;
    TestGraph m_graph;
    SampleFactory m_samples;
    PcmSource* m_pSource = nullptr;
    TestSink* m_pSink = nullptr;
    // Declared last, so the baseline is taken after m_graph and m_samples are constructed;
    // TearDown compares against it while both still exist.
    const LONG m_objects = CBaseObject::ObjectsActive();
};

TEST_F(OutputQueueTest, ModeFollowsTheDownstreamPinOrTheCallersChoice)
{
    // With automatic set, the pin's answer decides and the queue flag is ignored: S_FALSE with
    // queue TRUE still gives no thread. Without it the queue flag decides alone, so S_FALSE with
    // queue TRUE does give one.
    struct Case {
        HRESULT canBlock;
        BOOL automatic;
        BOOL queue;
        bool threaded;
    } cases[] = {
        {S_OK, TRUE, FALSE, true},
        {S_FALSE, TRUE, TRUE, false},
        {S_OK, FALSE, FALSE, false},
        {S_FALSE, FALSE, TRUE, true},
    };
    Start(S_OK);
    for (const Case& c : cases) {
        TestSink* pSink = TestSink::Create(c.canBlock);
        HRESULT hr = S_OK;
        {
            // The inner scope ends the queue, and with it its hold on the pin, before the sink's
            // last release is checked.
            COutputQueue queue(pSink->Pin(), &hr, c.automatic, c.queue);
            EXPECT_EQ(S_OK, hr);
            EXPECT_EQ(c.threaded, queue.IsQueued() != FALSE);
        }
        EXPECT_EQ(0u, pSink->Release());
    }
}

TEST_F(OutputQueueTest, ThreadDeliversInOrderAndEndsTheStreamAfterTheSamples)
{
    Start(S_OK);
    HRESULT hr = S_OK;
    {
        COutputQueue queue(m_pSink->Pin(), &hr);
        ASSERT_TRUE(queue.IsQueued());
        for (BYTE i = 0; i < 5; ++i) {
            EXPECT_EQ(S_OK, queue.Receive(Sample(i)));
        }
        queue.EOS();
        // Delivery runs on the queue's thread, so the test must wait for the end of the stream
        // before it reads the sink's record.
        ASSERT_TRUE(WaitFor([&] { return !m_pSink->EndOfStreamThreads().empty(); }));
        EXPECT_TRUE(WaitFor([&] { return queue.IsIdle() != FALSE; }));
    }
    auto samples = m_pSink->Samples();
    ASSERT_EQ(5u, samples.size());
    for (BYTE i = 0; i < 5; ++i) {
        EXPECT_EQ(std::vector<BYTE>(8, i), samples[i].data);
        EXPECT_NE(GetCurrentThreadId(), samples[i].threadId);
    }
    // The same thread delivers samples and end of stream, which is what keeps the end behind the
    // fifth sample.
    EXPECT_EQ(samples[0].threadId, m_pSink->EndOfStreamThreads()[0]);
}

TEST_F(OutputQueueTest, BatchesWaitUntilFullOrSentAnyway)
{
    Start(S_FALSE);
    HRESULT hr = S_OK;
    // The batch size is 3 and the sink never blocks, so there is no thread and counts can be read
    // right after each call. Samples 1 and 2 are held, 3 completes the batch and all three arrive;
    // 4 goes out through SendAnyway and 5 through EOS.
    COutputQueue queue(m_pSink->Pin(), &hr, TRUE, FALSE, 3);
    ASSERT_FALSE(queue.IsQueued());
    EXPECT_EQ(S_OK, queue.Receive(Sample(1)));
    EXPECT_EQ(S_OK, queue.Receive(Sample(2)));
    EXPECT_TRUE(m_pSink->Samples().empty());
    // A part batch counts as work still to do, even without a thread.
    EXPECT_FALSE(queue.IsIdle());
    EXPECT_EQ(S_OK, queue.Receive(Sample(3)));
    EXPECT_EQ(3u, m_pSink->Samples().size());
    EXPECT_EQ(S_OK, queue.Receive(Sample(4)));
    queue.SendAnyway();
    EXPECT_EQ(4u, m_pSink->Samples().size());
    EXPECT_EQ(S_OK, queue.Receive(Sample(5)));
    queue.EOS(); // sends the part batch first
    EXPECT_EQ(5u, m_pSink->Samples().size());
    EXPECT_EQ(1u, m_pSink->EndOfStreamThreads().size());
    EXPECT_TRUE(queue.IsIdle());
}

TEST_F(OutputQueueTest, RefusalStopsDeliveriesUntilTheNextFlush)
{
    Start(S_FALSE);
    HRESULT hr = S_OK;
    COutputQueue queue(m_pSink->Pin(), &hr);
    queue.BeginFlush();
    EXPECT_EQ(1, m_pSink->BeginFlushCount());
    // The flushing sink refuses; the queue then keeps refusing without asking it.
    EXPECT_EQ(S_FALSE, queue.Receive(Sample(1)));
    // Ending the flush on the pin itself, past the queue, makes the sink willing again. The
    // refusal that follows can then only come from the result the queue remembers.
    m_pSink->Pin()->EndFlush();
    EXPECT_EQ(S_FALSE, queue.Receive(Sample(2)));
    EXPECT_TRUE(m_pSink->Samples().empty());
    queue.EndFlush();
    // One call came straight from the test, the other through the queue.
    EXPECT_EQ(2, m_pSink->EndFlushCount());
    EXPECT_EQ(S_OK, queue.Receive(Sample(3)));
    ASSERT_EQ(1u, m_pSink->Samples().size());
    EXPECT_EQ(std::vector<BYTE>(8, 3), m_pSink->Samples()[0].data);
}

TEST_F(OutputQueueTest, QueueGivesBackEverySampleItHolds)
{
    Start(S_OK);
    IMediaSample* pKept = Sample(7);
    // The queue uses up the reference it is given, so the test needs its own to watch the count
    // fall: 2 while queued, 1 once dropped.
    pKept->AddRef();
    m_pSink->CloseGate();
    HRESULT hr = S_OK;
    {
        // The arguments before it are spelled out only to reach the last one, which turns on the
        // queue's flushing optimisation.
        COutputQueue queue(m_pSink->Pin(), &hr, TRUE, FALSE, 1, FALSE, 10, THREAD_PRIORITY_NORMAL, true);
        EXPECT_EQ(S_OK, queue.Receive(Sample(6)));
        // Without this wait the thread might not have taken sample 6 yet, and pKept would not be
        // known to sit behind a blocked delivery.
        ASSERT_TRUE(m_pSink->WaitUntilBlocked(5000));
        EXPECT_EQ(S_OK, queue.Receive(pKept)); // waits behind the blocked one
        EXPECT_EQ(2u, RefCount(pKept));
        // The flush drops what waits and releases the blocked delivery.
        queue.BeginFlush();
        EXPECT_TRUE(WaitFor([&] { return RefCount(pKept) == 1; }));
        EXPECT_EQ(S_FALSE, queue.Receive(Sample(8))); // dropped at once while flushing
        queue.EndFlush();
    }
    // Neither the blocked 6, the waiting 7 nor the refused 8 was recorded as delivered.
    EXPECT_TRUE(m_pSink->Samples().empty());
    EXPECT_EQ(0u, pKept->Release());
}

TEST_F(OutputQueueTest, FlushDropsWhatTheThreadHadAlreadyTaken)
{
    Start(S_OK);
    m_pSink->CloseGate();
    IMediaSample* pTaken = Sample(2);
    // The extra reference keeps pTaken readable after the queue lets it go.
    pTaken->AddRef();
    HRESULT hr = S_OK;
    {
        COutputQueue queue(m_pSink->Pin(), &hr);
        ASSERT_TRUE(queue.IsQueued());
        {
            // Holding the queue's lock keeps its thread from taking anything until all
            // three are queued, so it takes them together.
            CAutoLock hold(&queue);
            EXPECT_EQ(S_OK, queue.Receive(Sample(1)));
            EXPECT_EQ(S_OK, queue.Receive(pTaken));
            queue.EOS();
        }
        // The first is held in the sink; the other two wait in the thread's hands.
        ASSERT_TRUE(m_pSink->WaitUntilBlocked(5000));
        queue.BeginFlush();
        EXPECT_TRUE(WaitFor([&] { return RefCount(pTaken) == 1; }));
        queue.EndFlush();
        EXPECT_EQ(1u, RefCount(pTaken));
        // The end of stream queued before the flush is dropped too, not just the samples.
        EXPECT_EQ((std::vector<std::string>{"begin-flush", "end-flush"}), m_pSink->Events())
            << "nothing taken before the flush reaches the pin after it";

        // What comes after the flush is delivered.
        EXPECT_EQ(S_OK, queue.Receive(Sample(3)));
        queue.EOS();
        // Four events are the two flush calls already recorded plus the new sample and its end of
        // stream.
        ASSERT_TRUE(WaitFor([&] { return m_pSink->Events().size() == 4; }));
    }
    EXPECT_EQ((std::vector<std::string>{"begin-flush", "end-flush", "sample", "eos"}), m_pSink->Events());
    ASSERT_EQ(1u, m_pSink->Samples().size());
    EXPECT_EQ(std::vector<BYTE>(8, 3), m_pSink->Samples()[0].data);
    EXPECT_EQ(0u, pTaken->Release());
}

} // namespace
