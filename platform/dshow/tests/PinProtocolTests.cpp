// The kit's pin protocol as the filter graph manager and a peer pin see it: connection,
// refusal, state rules, and the pin and media-type enumerators.

#include <gtest/gtest.h>

#include <streams.h>

#include "GraphTesting.h"
#include "PcmSource.h"
#include "TestSink.h"

namespace {

// Drives a source pin and a sink pin through the COM calls a graph or peer would make, and checks
// result codes, reference counts and who owns what is returned. SetUp only adds the two filters to
// a graph; tests that need a connection make it themselves, either pin to pin or through the
// graph. Connections can be made and broken only while the graph is stopped, whereas samples are
// accepted only once it is paused. Each reference or media type handed out is given back, so that
// TearDown finds no object left over.
class PinProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pSource = PcmSource::CreateManual();
        m_pSink = TestSink::Create(S_FALSE);
        ASSERT_EQ(S_OK, m_graph.Add(m_pSource, L"Source"));
        ASSERT_EQ(S_OK, m_graph.Add(m_pSink, L"Sink"));
    }
    void TearDown() override
    {
        // Closing the graph drops its references to the filters, without which the releases below
        // could not return zero.
        m_graph.Close();
        EXPECT_EQ(0u, m_pSink->Release());
        EXPECT_EQ(0u, m_pSource->Release());
        EXPECT_EQ(m_objects, CBaseObject::ObjectsActive());
    }

    ComApartment m_com;
    TestGraph m_graph;
    PcmSource* m_pSource = nullptr;
    TestSink* m_pSink = nullptr;
    // Counted after m_graph is constructed but before SetUp creates the filters, so both filters
    // must be gone again for the totals to match.
    const LONG m_objects = CBaseObject::ObjectsActive();
};

TEST_F(PinProtocolTest, ConnectionAgreesOnTheSourcesTypeAndHoldsEachPeer)
{
    IPin* pOut = m_pSource->Pin();
    IPin* pIn = m_pSink->Pin();
    // A non-null junk value shows that the failing ConnectedTo call really writes null instead of
    // leaving the pointer alone.
    IPin* pPeer = reinterpret_cast<IPin*>(0x1);
    AM_MEDIA_TYPE type;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pOut->ConnectedTo(&pPeer));
    EXPECT_EQ(nullptr, pPeer);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pIn->ConnectionMediaType(&type));

    ASSERT_EQ(S_OK, pOut->Connect(pIn, nullptr));
    ASSERT_EQ(S_OK, pOut->ConnectedTo(&pPeer));
    EXPECT_EQ(pIn, pPeer);
    // ConnectedTo returns a counted pointer, which would otherwise keep the sink alive past
    // TearDown.
    pPeer->Release();
    ASSERT_EQ(S_OK, pIn->ConnectionMediaType(&type));
    CMediaType expected;
    ASSERT_EQ(S_OK, m_pSource->Pin()->GetMediaType(0, &expected));
    EXPECT_TRUE(CMediaType(type) == expected);
    // ConnectionMediaType filled in a copy whose format block belongs to the caller; the structure
    // itself is on the stack, so FreeMediaType is used rather than DeleteMediaType.
    FreeMediaType(type);
    EXPECT_TRUE(m_pSource->Pin()->Allocator() != nullptr);

    // Both ends refuse a second connection, whether asked to start one or to receive one.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, pOut->Connect(pIn, nullptr));
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, pIn->ReceiveConnection(pOut, &expected));
    EXPECT_TRUE(SUCCEEDED(m_graph.Run()));
    EXPECT_EQ(VFW_E_NOT_STOPPED, pOut->Disconnect());
    EXPECT_EQ(S_OK, m_graph.Stop());
    // Each end is disconnected on its own, as the graph manager does it: disconnecting the input
    // leaves the output connected, so its first call still returns S_OK and only the second
    // returns S_FALSE.
    EXPECT_EQ(S_OK, pIn->Disconnect());
    EXPECT_EQ(S_OK, pOut->Disconnect());
    EXPECT_EQ(S_FALSE, pOut->Disconnect());
    // The allocator agreed on for the connection is let go together with it.
    EXPECT_EQ(nullptr, m_pSource->Pin()->Allocator());
}

TEST_F(PinProtocolTest, TypesThePinRefusesFailTheConnection)
{
    IPin* pOut = m_pSource->Pin();
    CMediaType other;
    WAVEFORMATEX format = PcmFormat(8000, 8, 1);
    ASSERT_EQ(S_OK, CreateAudioMediaType(&format, &other, TRUE));
    // The first case names a complete type, so the pin may not fall back on the one it offers. The
    // second gives no type and offers the output pin to itself, which must fail on direction.
    struct Case {
        const char* name;
        IPin* pReceiver;
        const AM_MEDIA_TYPE* pType;
        HRESULT result;
    } cases[] = {
        {"a type the source does not offer", m_pSink->Pin(), &other, VFW_E_TYPE_NOT_ACCEPTED},
        {"a pin of the same direction", m_pSource->Pin(), nullptr, VFW_E_INVALID_DIRECTION},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, pOut->Connect(c.pReceiver, c.pType)) << c.name;
        // A failed attempt must leave both ends unconnected, or the next case would be refused for
        // the wrong reason.
        EXPECT_FALSE(m_pSource->Pin()->IsConnected()) << c.name;
        EXPECT_FALSE(m_pSink->Pin()->IsConnected()) << c.name;
    }
    CMediaType offered;
    ASSERT_EQ(S_OK, m_pSource->Pin()->GetMediaType(0, &offered));
    EXPECT_EQ(S_OK, pOut->QueryAccept(&offered));
    // A refusal from QueryAccept is S_FALSE, which SUCCEEDED would count as success, so callers
    // must compare with S_OK.
    EXPECT_EQ(S_FALSE, pOut->QueryAccept(&other));
}

TEST_F(PinProtocolTest, MediaTypeEnumeratorWalksSkipsAndClones)
{
    IEnumMediaTypes* pEnum = nullptr;
    ASSERT_EQ(S_OK, m_pSource->Pin()->EnumMediaTypes(&pEnum));
    AM_MEDIA_TYPE* types[2] = {};
    ULONG fetched = 0;
    // The source offers a single type: asking for two returns S_FALSE with one fetched, and that
    // one must be freed by the caller.
    EXPECT_EQ(S_FALSE, pEnum->Next(2, types, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_PCM, types[0]->subtype));
    DeleteMediaType(types[0]);
    // The count may be left out only when one item is asked for, since the caller could not tell
    // how many of two were filled in.
    EXPECT_EQ(E_INVALIDARG, pEnum->Next(2, types, nullptr));
    EXPECT_EQ(S_OK, pEnum->Reset());
    EXPECT_EQ(S_FALSE, pEnum->Skip(2));
    EXPECT_EQ(S_OK, pEnum->Reset());
    EXPECT_EQ(S_OK, pEnum->Skip(1));
    IEnumMediaTypes* pClone = nullptr;
    // The clone starts where the original stands. After Skip(1) that is the end of the list, so it
    // fetches nothing.
    ASSERT_EQ(S_OK, pEnum->Clone(&pClone));
    EXPECT_EQ(S_FALSE, pClone->Next(1, types, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(0u, pClone->Release());

    // A change of the pin's type list puts existing enumerators out of step.
    m_pSource->Pin()->IncrementTypeVersion();
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Next(1, types, &fetched));
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Clone(&pClone));
    // Reset takes up the pin's new version, after which the enumerator works again from the first
    // type.
    EXPECT_EQ(S_OK, pEnum->Reset());
    EXPECT_EQ(S_OK, pEnum->Next(1, types, &fetched));
    DeleteMediaType(types[0]);
    EXPECT_EQ(0u, pEnum->Release());
}

TEST_F(PinProtocolTest, PinInfoNamesTheFilterAndAddsAReferenceToIt)
{
    ULONG before = RefCount(static_cast<IBaseFilter*>(m_pSink));
    PIN_INFO info;
    ASSERT_EQ(S_OK, m_pSink->Pin()->QueryPinInfo(&info));
    EXPECT_EQ(static_cast<IBaseFilter*>(m_pSink), info.pFilter);
    EXPECT_EQ(PINDIR_INPUT, info.dir);
    EXPECT_STREQ(L"In", info.achName);
    // The single added reference belongs to the caller through info.pFilter and is released next;
    // at the end of the test the count must be back at its starting value.
    EXPECT_EQ(before + 1, RefCount(static_cast<IBaseFilter*>(m_pSink)));
    info.pFilter->Release();
    FILTER_INFO filterInfo;
    ASSERT_EQ(S_OK, m_pSink->QueryFilterInfo(&filterInfo));
    EXPECT_STREQ(L"Sink", filterInfo.achName);
    EXPECT_EQ(m_graph.Graph(), filterInfo.pGraph);
    // QueryFilterInfo adds a reference to the graph in the same way.
    filterInfo.pGraph->Release();
    IPin* pPin = nullptr;
    EXPECT_EQ(S_OK, m_pSink->FindPin(L"In", &pPin));
    pPin->Release();
    EXPECT_EQ(VFW_E_NOT_FOUND, m_pSink->FindPin(L"Out", &pPin));
    EXPECT_EQ(before, RefCount(static_cast<IBaseFilter*>(m_pSink)));
}

TEST_F(PinProtocolTest, ReceiveKeepsThePropertiesButNoPointerIntoTheSample)
{
    ASSERT_EQ(S_OK, m_graph.Connect(m_pSource->Pin(), m_pSink->Pin()));
    // A stopped sink would refuse the samples; paused is enough for Receive.
    ASSERT_TRUE(SUCCEEDED(m_graph.Pause()));
    WAVEFORMATEX otherRate = PcmFormat(22050, 16, 2);
    CMediaType changed;
    ASSERT_EQ(S_OK, CreateAudioMediaType(&otherRate, &changed, TRUE));
    // Local to the test, so the factory is gone before TearDown compares the object counts.
    SampleFactory samples;
    struct Case {
        const char* name;
        const CMediaType* pType;
        DWORD flags;
    } cases[] = {
        {"plain sample", nullptr, AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID},
        {"sample changing its type", &changed,
         AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_TYPECHANGED},
    };
    for (const Case& c : cases) {
        IMediaSample* pSample = samples.Make(std::vector<BYTE>(24, 3));
        ASSERT_NE(nullptr, pSample);
        REFERENCE_TIME start = 1000;
        REFERENCE_TIME stop = 2000;
        ASSERT_EQ(S_OK, pSample->SetTime(&start, &stop));
        if (c.pType != nullptr) {
            ASSERT_EQ(S_OK, pSample->SetMediaType(const_cast<CMediaType*>(c.pType)));
        }
        ASSERT_EQ(S_OK, m_pSink->Pin()->Receive(pSample)) << c.name;
        // Zero shows that the sink kept no reference. The sample's buffer and type may therefore
        // be gone when the properties are read below, which is why both pointers must be null
        // while times, length and flags stay.
        EXPECT_EQ(0u, pSample->Release()) << c.name;

        const AM_SAMPLE2_PROPERTIES* pProps = m_pSink->Pin()->SampleProps();
        EXPECT_EQ(c.flags, pProps->dwSampleFlags) << c.name;
        EXPECT_EQ(1000, pProps->tStart) << c.name;
        EXPECT_EQ(2000, pProps->tStop) << c.name;
        EXPECT_EQ(24, pProps->lActual) << c.name;
        EXPECT_EQ(nullptr, pProps->pbBuffer) << c.name;
        EXPECT_EQ(nullptr, pProps->pMediaType) << c.name;
    }
    EXPECT_EQ(S_OK, m_graph.Stop());
}

} // namespace
