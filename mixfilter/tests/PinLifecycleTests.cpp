// Output pin activation and delivery, spare pins coming and going as pins connect and
// disconnect, and a removed pin that lives on while somebody holds it.

#include <gtest/gtest.h>

#include "GraphTesting.h"
#include "NothrowAllocationFaults.h"
#include "PcmSource.h"
#include "TestMultiFilter.h"
#include "TestSink.h"

namespace {

// Lists the ids in enumeration order, inputs before outputs, so a test can compare the whole pin
// layout in one step. It returns an empty list when no enumerator can be made.
std::vector<std::wstring> PinIds(IBaseFilter* pFilter)
{
    std::vector<std::wstring> ids;
    IEnumPins* pEnum = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum))) {
        return ids;
    }
    IPin* pPin = nullptr;
    // Anything but S_OK ends the loop, including an enumerator that has gone out of step with the
    // pins; the list would then be short and the comparison in the test would fail.
    while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
        LPWSTR id = nullptr;
        if (SUCCEEDED(pPin->QueryId(&id))) {
            ids.push_back(id);
            // QueryId hands over a string that the caller must free, and Next a reference that the
            // caller must release. A pin left unreleased would keep the filter alive as well.
            CoTaskMemFree(id);
        }
        pPin->Release();
    }
    pEnum->Release();
    return ids;
}

// Tests either call BuildWithTwoSources, whose objects TearDown releases, or make and release
// their own. In both cases TearDown checks the object count.
class PinLifecycleTest : public ::testing::Test {
protected:
    // A filter made with these options and two manual sources, in m_graph.
    void BuildWithTwoSources(const TestFilterOptions& options)
    {
        m_sources[0] = PcmSource::CreateManual();
        m_sources[1] = PcmSource::CreateManual();
        m_pFilter = TestMultiFilter::Create(options);
        ASSERT_EQ(S_OK, m_graph.Add(m_pFilter, L"Multi"));
        ASSERT_EQ(S_OK, m_graph.Add(m_sources[0], L"Source 0"));
        ASSERT_EQ(S_OK, m_graph.Add(m_sources[1], L"Source 1"));
    }

    // Every kit object made by a test (filters, their pins, sources, sinks) is gone by its end.
    void TearDown() override
    {
        m_graph.Close();
        // NULL means that the test built its own filter. BuildWithTwoSources creates the sources
        // before the filter, so a filter here implies that both sources exist.
        if (m_pFilter != nullptr) {
            EXPECT_EQ(0u, m_pFilter->Release());
            EXPECT_EQ(0u, m_sources[0]->Release());
            EXPECT_EQ(0u, m_sources[1]->Release());
        }
        EXPECT_EQ(m_objects, CBaseObject::ObjectsActive());
    }

    ComApartment m_com;
    const LONG m_objects = CBaseObject::ObjectsActive();
    TestGraph m_graph;
    PcmSource* m_sources[2] = {nullptr, nullptr};
    TestMultiFilter* m_pFilter = nullptr;
};

TEST_F(PinLifecycleTest, UnconnectedOutputIsActiveWithoutAQueue)
{
    TestMultiFilter* pFilter = TestMultiFilter::Create();
    CMultiIOOutputPin* pOut = pFilter->OutputPin(0);
    SampleFactory samples;
    IMediaSample* pSample = samples.Make(std::vector<BYTE>(16, 1));
    ASSERT_NE(nullptr, pSample);

    EXPECT_EQ(S_OK, pOut->Active());
    EXPECT_EQ(nullptr, pOut->OutputQueue());
    EXPECT_EQ(nullptr, pOut->Allocator());
    // With no connection there is nowhere to deliver to, and that counts as success: the sample is
    // simply dropped. A NULL sample is still rejected.
    EXPECT_EQ(S_OK, pOut->Deliver(pSample));
    EXPECT_EQ(E_POINTER, pOut->Deliver(nullptr));
    EXPECT_EQ(S_OK, pOut->DeliverEndOfStream());
    EXPECT_EQ(S_OK, pOut->DeliverBeginFlush());
    EXPECT_EQ(S_OK, pOut->DeliverEndFlush());
    EXPECT_EQ(S_OK, pOut->DeliverNewSegment(0, 10, 1.0));
    EXPECT_EQ(S_OK, pOut->Inactive());

    // Buffers come only from a connected output's allocator.
    IMediaSample* pOutSample = reinterpret_cast<IMediaSample*>(0x1);
    EXPECT_EQ(VFW_E_NO_ALLOCATOR, pFilter->InitializeOutputSample(pSample, &pOutSample, 0, 0));
    EXPECT_EQ(nullptr, pOutSample);

    EXPECT_EQ(0u, pSample->Release());
    EXPECT_EQ(0u, pFilter->Release());
}

TEST_F(PinLifecycleTest, ConnectedOutputMakesOneQueueAndDeliversOnlyWhileActive)
{
    TestGraph graph;
    PcmSource* pSource = PcmSource::CreateManual();
    TestMultiFilter* pFilter = TestMultiFilter::Create();
    TestSink* pSink = TestSink::Create(S_FALSE);
    ASSERT_EQ(S_OK, graph.Add(pSource, L"Source"));
    ASSERT_EQ(S_OK, graph.Add(pFilter, L"Multi"));
    ASSERT_EQ(S_OK, graph.Add(pSink, L"Sink"));
    ASSERT_EQ(S_OK, graph.Connect(pSource->Pin(), pFilter->InputPin(0)));
    ASSERT_EQ(S_OK, graph.Connect(pFilter->OutputPin(0), pSink->Pin()));
    CMultiIOOutputPin* pOut = pFilter->OutputPin(0);
    SampleFactory samples;
    IMediaSample* pSample = samples.Make(std::vector<BYTE>(16, 2));

    // Buffers need a committed allocator: the failure comes back unchanged.
    IMediaSample* pOutSample = nullptr;
    // The connection has chosen an allocator, but the pin has not been activated yet. The same
    // call succeeds after Active below.
    EXPECT_EQ(VFW_E_NOT_COMMITTED, pFilter->InitializeOutputSample(pSample, &pOutSample, 0, 0));

    EXPECT_EQ(S_OK, pOut->Active());
    COutputQueue* pQueue = pOut->OutputQueue();
    ASSERT_NE(nullptr, pQueue);
    // Activating twice must keep the existing queue; the pointer comparison shows that no second
    // one replaces it.
    EXPECT_EQ(S_OK, pOut->Active());
    EXPECT_EQ(pQueue, pOut->OutputQueue());
    EXPECT_EQ(S_OK, pFilter->InitializeOutputSample(pSample, &pOutSample, 0, 0));
    ASSERT_NE(nullptr, pOutSample);
    EXPECT_EQ(0u, pOutSample->Release());

    EXPECT_EQ(S_OK, pOut->Inactive());
    EXPECT_EQ(nullptr, pOut->OutputQueue());
    // After Inactive these calls still return S_OK but reach nobody. The sink is called without a
    // queue thread, so its lists can be checked at once.
    EXPECT_EQ(S_OK, pOut->Deliver(pSample));
    EXPECT_EQ(S_OK, pOut->DeliverEndOfStream());
    EXPECT_TRUE(pSink->Samples().empty());
    EXPECT_TRUE(pSink->EndOfStreamThreads().empty());
    // The queue gave back what it held: only our reference is left.
    EXPECT_EQ(0u, pSample->Release());

    graph.Close();
    EXPECT_EQ(0u, pSink->Release());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0u, pSource->Release());
}

TEST_F(PinLifecycleTest, OutputOffersTypesOnlyOnceInputZeroIsConnected)
{
    TestFilterOptions options;
    options.inputs = 2;
    ASSERT_NO_FATAL_FAILURE(BuildWithTwoSources(options));
    CMultiIOOutputPin* pOut = m_pFilter->OutputPin(0);

    CMediaType type;
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, pOut->GetMediaType(0, &type));
    // Connecting input 1 alone changes nothing, because the output takes its type from input 0.
    ASSERT_EQ(S_OK, m_graph.Connect(m_sources[1]->Pin(), m_pFilter->InputPin(1)));
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, pOut->GetMediaType(0, &type));
    IEnumMediaTypes* pEnum = nullptr;
    ASSERT_EQ(S_OK, pOut->EnumMediaTypes(&pEnum));
    AM_MEDIA_TYPE* pType = nullptr;
    // Starts at 1 so that the check below proves that Next wrote 0 itself.
    ULONG fetched = 1;
    EXPECT_EQ(S_FALSE, pEnum->Next(1, &pType, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(0u, pEnum->Release());

    ASSERT_EQ(S_OK, m_graph.Connect(m_sources[0]->Pin(), m_pFilter->InputPin(0)));
    EXPECT_EQ(S_OK, pOut->GetMediaType(0, &type));
    EXPECT_TRUE(type == m_pFilter->InputPin(0)->CurrentMediaType());
}

TEST_F(PinLifecycleTest, PinHeldAfterTheFiltersLastReleaseKeepsItsFilter)
{
    CMediaType pcm(&MEDIATYPE_Audio);
    pcm.SetSubtype(&MEDIASUBTYPE_PCM);
    pcm.SetFormatType(&FORMAT_WaveFormatEx);
    // Both directions are tried, since input and output pins must each keep the filter alive.
    for (const wchar_t* id : {L"Input 0", L"Output 0"}) {
        TestMultiFilter* pFilter = TestMultiFilter::Create();
        IPin* pPin = PinById(pFilter, id);
        ASSERT_NE(nullptr, pPin) << id;
        // The caller's reference on the pin is one on the filter too.
        EXPECT_EQ(1u, pFilter->Release()) << id;

        EXPECT_EQ(S_OK, pPin->QueryAccept(&pcm)) << id;
        PIN_INFO info;
        ASSERT_EQ(S_OK, pPin->QueryPinInfo(&info)) << id;
        EXPECT_EQ(static_cast<IBaseFilter*>(pFilter), info.pFilter) << id;
        info.pFilter->Release();
        // The trace through the pin's Release: its count falls to 1, the filter's own entry, so
        // the pin gives up its hold on the filter. That was the filter's last reference, its
        // Release returns 0, and the pin reports 0 as well.
        EXPECT_EQ(0u, pPin->Release()) << id;
        EXPECT_EQ(m_objects, CBaseObject::ObjectsActive()) << id << ": the pin took the filter with it";
    }
}

TEST_F(PinLifecycleTest, QualityNotificationsAreNotImplemented)
{
    TestMultiFilter* pFilter = TestMultiFilter::Create();
    IQualityControl* pQuality = nullptr;
    ASSERT_EQ(S_OK, pFilter->OutputPin(0)->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&pQuality)));
    Quality q{Famine, 500, 0, 0};
    EXPECT_EQ(E_NOTIMPL, pQuality->Notify(pFilter, q));
    // The filter's reference on its listed pin remains, hence 1. The test still holds the filter,
    // so nothing is destroyed until the next line.
    EXPECT_EQ(1u, pQuality->Release());
    EXPECT_EQ(0u, pFilter->Release());
}

TEST_F(PinLifecycleTest, SpareInputPinsComeAndGoWithConnections)
{
    TestFilterOptions options;
    options.canAddInput = true;
    ASSERT_NO_FATAL_FAILURE(BuildWithTwoSources(options));
    // The version and the enumerator are both taken before any connection, so they show that
    // adding a pin is noticed.
    LONG version = m_pFilter->GetPinVersion();
    IEnumPins* pEnum = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->EnumPins(&pEnum));

    typedef std::vector<std::wstring> Ids;
    EXPECT_EQ((Ids{L"Input 0", L"Output 0"}), PinIds(m_pFilter));
    ASSERT_EQ(S_OK, m_graph.Connect(m_sources[0]->Pin(), m_pFilter->InputPin(0)));
    EXPECT_EQ((Ids{L"Input 0", L"Input 1", L"Output 0"}), PinIds(m_pFilter));
    EXPECT_GT(m_pFilter->GetPinVersion(), version);

    // An enumerator made before the change says so until it is reset.
    IPin* pPin = nullptr;
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Next(1, &pPin, nullptr));
    EXPECT_EQ(S_OK, pEnum->Reset());
    // After the reset the enumerator sees the new layout: skipping Input 0 and Input 1 leaves
    // Output 0 as the next pin.
    EXPECT_EQ(S_OK, pEnum->Skip(2));
    ASSERT_EQ(S_OK, pEnum->Next(1, &pPin, nullptr));
    EXPECT_EQ(static_cast<IPin*>(m_pFilter->OutputPin(0)), pPin);
    pPin->Release();
    EXPECT_EQ(0u, pEnum->Release());

    ASSERT_EQ(S_OK, m_graph.Connect(m_sources[1]->Pin(), m_pFilter->InputPin(1)));
    EXPECT_EQ((Ids{L"Input 0", L"Input 1", L"Input 2", L"Output 0"}), PinIds(m_pFilter));

    // Somebody holds the spare pin while the filter removes it.
    IPin* pHeld = PinById(m_pFilter, L"Input 2");
    ASSERT_NE(nullptr, pHeld);
    // Input 1 is the second-to-last input, so disconnecting it removes the spare behind it, Input
    // 2. The filter drops its reference, but pHeld keeps the pin alive and able to answer.
    ASSERT_EQ(S_OK, m_graph.DisconnectBoth(m_pFilter->InputPin(1)));
    EXPECT_EQ((Ids{L"Input 0", L"Input 1", L"Output 0"}), PinIds(m_pFilter));
    LPWSTR id = nullptr;
    ASSERT_EQ(S_OK, pHeld->QueryId(&id));
    EXPECT_STREQ(L"Input 2", id);
    CoTaskMemFree(id);
    PIN_INFO info;
    ASSERT_EQ(S_OK, pHeld->QueryPinInfo(&info));
    EXPECT_EQ(static_cast<IBaseFilter*>(m_pFilter), info.pFilter);
    EXPECT_EQ(PINDIR_INPUT, info.dir);
    info.pFilter->Release();
    // Counted while the removed pin still exists. The filter no longer lists it, so this Release
    // is its last: it deletes that one object and gives back its hold on the filter, which lives
    // on.
    LONG objects = CBaseObject::ObjectsActive();
    EXPECT_EQ(0u, pHeld->Release());
    EXPECT_EQ(objects - 1, CBaseObject::ObjectsActive());

    // With Input 2 gone, Input 0 is now second to last, and the free Input 1 behind it goes in the
    // same way.
    ASSERT_EQ(S_OK, m_graph.DisconnectBoth(m_pFilter->InputPin(0)));
    EXPECT_EQ((Ids{L"Input 0", L"Output 0"}), PinIds(m_pFilter));
}

TEST_F(PinLifecycleTest, SparePinThatCannotBeMadeFailsTheConnection)
{
    TestFilterOptions options;
    options.canAddInput = true;
    BuildWithTwoSources(options);
    {
        // Makes the allocation of an object of the input pin's size fail within this block. The
        // count of 1 confirms that the failure was really met and that the connection did not fail
        // for another reason.
        NothrowAllocationFaults noPin(sizeof(CMultiIOInputPin), 0);
        EXPECT_TRUE(FAILED(m_graph.Connect(m_sources[0]->Pin(), m_pFilter->InputPin(0))));
        EXPECT_EQ(1, noPin.Failed());
    }
    // Both ends must be left unconnected and the pin list unchanged, or the second attempt below
    // could not start afresh.
    EXPECT_FALSE(m_pFilter->InputPin(0)->IsConnected());
    EXPECT_FALSE(m_sources[0]->Pin()->IsConnected());
    EXPECT_EQ((std::vector<std::wstring>{L"Input 0", L"Output 0"}), PinIds(m_pFilter));

    // With memory again the connection is made, and with it the spare pin.
    EXPECT_EQ(S_OK, m_graph.Connect(m_sources[0]->Pin(), m_pFilter->InputPin(0)));
    EXPECT_EQ((std::vector<std::wstring>{L"Input 0", L"Input 1", L"Output 0"}), PinIds(m_pFilter));
}

TEST_F(PinLifecycleTest, OnlyTheLastSparePinGoesAndOnlyWhenFree)
{
    TestFilterOptions options;
    options.canAddInput = true;
    ASSERT_NO_FATAL_FAILURE(BuildWithTwoSources(options));
    ASSERT_EQ(S_OK, m_graph.Connect(m_sources[0]->Pin(), m_pFilter->InputPin(0)));
    ASSERT_EQ(S_OK, m_graph.Connect(m_sources[1]->Pin(), m_pFilter->InputPin(1)));
    // Each connection to the last input added one: from 1 to 2, then to 3, with Input 2 as the
    // free spare.
    ASSERT_EQ(3, m_pFilter->InputCount());

    // Input 0 is not the second-to-last pin: nothing goes.
    ASSERT_EQ(S_OK, m_graph.DisconnectBoth(m_pFilter->InputPin(0)));
    EXPECT_EQ(3, m_pFilter->InputCount());
    // Reconnecting a pin that is not the last adds nothing.
    ASSERT_EQ(S_OK, m_graph.Connect(m_sources[0]->Pin(), m_pFilter->InputPin(0)));
    EXPECT_EQ(3, m_pFilter->InputCount());
}

TEST_F(PinLifecycleTest, SpareOutputPinsAreAddedButNeverRemoved)
{
    TestGraph graph;
    PcmSource* pSource = PcmSource::CreateManual();
    TestFilterOptions options;
    options.canAddOutput = true;
    TestMultiFilter* pFilter = TestMultiFilter::Create(options);
    TestSink* sinks[2] = {TestSink::Create(S_FALSE), TestSink::Create(S_FALSE)};
    ASSERT_EQ(S_OK, graph.Add(pFilter, L"Multi"));
    ASSERT_EQ(S_OK, graph.Add(pSource, L"Source"));
    ASSERT_EQ(S_OK, graph.Add(sinks[0], L"Sink 0"));
    ASSERT_EQ(S_OK, graph.Add(sinks[1], L"Sink 1"));
    ASSERT_EQ(S_OK, graph.Connect(pSource->Pin(), pFilter->InputPin(0)));
    // Permission to add outputs does not extend to inputs: connecting the one input brings no
    // spare.
    EXPECT_EQ(1, pFilter->InputCount());

    ASSERT_EQ(S_OK, graph.Connect(pFilter->OutputPin(0), sinks[0]->Pin()));
    EXPECT_EQ(2, pFilter->OutputCount());
    ASSERT_EQ(S_OK, graph.Connect(pFilter->OutputPin(1), sinks[1]->Pin()));
    EXPECT_EQ(3, pFilter->OutputCount());
    // Output 1 is second to last with a free pin behind it, the position in which a spare input
    // would be removed. Outputs stay, so the count is still 3 after both disconnections.
    ASSERT_EQ(S_OK, graph.DisconnectBoth(pFilter->OutputPin(1)));
    ASSERT_EQ(S_OK, graph.DisconnectBoth(pFilter->OutputPin(0)));
    EXPECT_EQ(3, pFilter->OutputCount());

    graph.Close();
    EXPECT_EQ(0u, sinks[0]->Release());
    EXPECT_EQ(0u, sinks[1]->Release());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0u, pSource->Release());
}

TEST_F(PinLifecycleTest, InputRefusingItsTypeFailsTheConnection)
{
    TestGraph graph;
    PcmSource* pSource = PcmSource::CreateManual();
    TestFilterOptions options;
    options.inputs = 2;
    // Accepted for input 1 only: the type check passes for any pin, SetMediaType does not.
    options.registerTypes = [](TestMultiFilter& f) {
        f.AddInputMediaType(&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, 1);
    };
    TestMultiFilter* pFilter = TestMultiFilter::Create(options);
    ASSERT_EQ(S_OK, graph.Add(pFilter, L"Multi"));
    ASSERT_EQ(S_OK, graph.Add(pSource, L"Source"));

    EXPECT_TRUE(FAILED(graph.Connect(pSource->Pin(), pFilter->InputPin(0))));
    EXPECT_FALSE(pFilter->InputPin(0)->IsConnected());
    EXPECT_FALSE(pSource->Pin()->IsConnected());
    // The same source connects to input 1, so the failure above came from the choice of input and
    // left the source fit for another connection.
    EXPECT_EQ(S_OK, graph.Connect(pSource->Pin(), pFilter->InputPin(1)));

    graph.Close();
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0u, pSource->Release());
}

} // namespace
