// The source's pin as hosts configure it: the one type it offers, IAMStreamConfig and
// IAMBufferNegotiation, and the buffers it then delivers.

#include <gtest/gtest.h>

#include <streams.h>

#include <cstdio>
#include <vector>

#include "GraphTesting.h"
#include "LoopbackTesting.h"
#include "PcmBytes.h"
#include "TestSink.h"

namespace {

// The expected values in ExpectCaptureType follow from these three numbers: 2 channels of 16 bits
// make a 4-byte frame, and 44100 frames make 176400 bytes a second.
WAVEFORMATEX CaptureWave()
{
    return PcmFormat(44100, 16, 2);
}

// Checks every field of the wave format, so one helper serves for the enumerated type, GetFormat
// and the capability alike. It takes the type by reference and frees nothing; the caller still has
// to delete it.
void ExpectCaptureType(const AM_MEDIA_TYPE& type)
{
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, type.majortype));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_PCM, type.subtype));
    EXPECT_TRUE(IsEqualGUID(FORMAT_WaveFormatEx, type.formattype));
    // 18 bytes is a whole WAVEFORMATEX, cbSize included. The assertion has to precede the cast,
    // since a shorter block would be read past its end. When it fails it leaves this helper only,
    // and the calling test goes on.
    ASSERT_EQ(18u, type.cbFormat);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    EXPECT_EQ(WAVE_FORMAT_PCM, wave->wFormatTag);
    EXPECT_EQ(44100u, wave->nSamplesPerSec);
    EXPECT_EQ(16, wave->wBitsPerSample);
    EXPECT_EQ(2, wave->nChannels);
    EXPECT_EQ(4, wave->nBlockAlign);
    EXPECT_EQ(176400u, wave->nAvgBytesPerSec);
    EXPECT_EQ(0, wave->cbSize);
}

// Gives each test a source of its own, with its Capture pin and the two interfaces queried from
// that pin. The pointers start as null because GoogleTest runs TearDown even when an assertion has
// cut SetUp short, and TearDown releases just those that were obtained.
class LoopbackPinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.Loaded());
        m_pSource = m_library.CreateSource();
        ASSERT_NE(nullptr, m_pSource);
        m_pPin = PinById(m_pSource, L"Capture");
        ASSERT_NE(nullptr, m_pPin);
        ASSERT_EQ(S_OK, m_pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&m_pConfig)));
        ASSERT_EQ(S_OK, m_pPin->QueryInterface(IID_IAMBufferNegotiation, reinterpret_cast<void**>(&m_pNegotiation)));
    }
    void TearDown() override
    {
        // The graph is closed while the fixture still holds its references to the source and its
        // pin.
        m_graph.Close();
        for (IUnknown* p : std::vector<IUnknown*>{m_pNegotiation, m_pConfig, m_pPin, m_pSource}) {
            if (p != nullptr) {
                p->Release();
            }
        }
    }

    // Declared first and so destroyed last, after the graph and the library.
    ComApartment m_com;
    LoopbackLibrary m_library;
    TestGraph m_graph;
    IBaseFilter* m_pSource = nullptr;
    IPin* m_pPin = nullptr;
    IAMStreamConfig* m_pConfig = nullptr;
    IAMBufferNegotiation* m_pNegotiation = nullptr;
};

TEST_F(LoopbackPinTest, OffersTheCaptureFormatOnlyAsItsTypeFormatAndCapability)
{
    IEnumMediaTypes* pEnum = nullptr;
    ASSERT_EQ(S_OK, m_pPin->EnumMediaTypes(&pEnum));
    std::vector<AM_MEDIA_TYPE*> types(4, nullptr);
    ULONG fetched = 0;
    // Asking for four when one is offered must give S_FALSE with a count of 1, which shows that no
    // second type follows.
    EXPECT_EQ(S_FALSE, pEnum->Next(4, types.data(), &fetched));
    pEnum->Release();
    ASSERT_EQ(1u, fetched);
    ExpectCaptureType(*types[0]);
    DeleteMediaType(types[0]);

    AM_MEDIA_TYPE* pFormat = nullptr;
    ASSERT_EQ(S_OK, m_pConfig->GetFormat(&pFormat));
    ExpectCaptureType(*pFormat);
    DeleteMediaType(pFormat);

    int count = 0;
    int size = 0;
    ASSERT_EQ(S_OK, m_pConfig->GetNumberOfCapabilities(&count, &size));
    EXPECT_EQ(1, count);
    // GetStreamCaps writes through a plain byte pointer, so the size has to match the structure
    // before caps is handed over.
    ASSERT_EQ(static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS)), size);
    AUDIO_STREAM_CONFIG_CAPS caps = {};
    AM_MEDIA_TYPE* pCapsType = nullptr;
    ASSERT_EQ(S_OK, m_pConfig->GetStreamCaps(0, &pCapsType, reinterpret_cast<BYTE*>(&caps)));
    ExpectCaptureType(*pCapsType);
    DeleteMediaType(pCapsType);
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, caps.guid));
    EXPECT_EQ(2u, caps.MinimumChannels);
    EXPECT_EQ(2u, caps.MaximumChannels);
    EXPECT_EQ(16u, caps.MinimumBitsPerSample);
    EXPECT_EQ(16u, caps.MaximumBitsPerSample);
    EXPECT_EQ(44100u, caps.MinimumSampleFrequency);
    EXPECT_EQ(44100u, caps.MaximumSampleFrequency);

    // Index 1 is just past the single capability and ends the list with S_FALSE, while a negative
    // index is an error. pCapsType was deleted above and is not read again.
    EXPECT_EQ(S_FALSE, m_pConfig->GetStreamCaps(1, &pCapsType, reinterpret_cast<BYTE*>(&caps)));
    EXPECT_EQ(E_INVALIDARG, m_pConfig->GetStreamCaps(-1, &pCapsType, reinterpret_cast<BYTE*>(&caps)));
    EXPECT_EQ(E_POINTER, m_pConfig->GetStreamCaps(0, nullptr, reinterpret_cast<BYTE*>(&caps)));
    EXPECT_EQ(E_POINTER, m_pConfig->GetFormat(nullptr));
    EXPECT_EQ(E_POINTER, m_pConfig->GetNumberOfCapabilities(nullptr, &size));
}

TEST_F(LoopbackPinTest, SetFormatAcceptsTheCaptureFormatAlone)
{
    struct Case {
        const char* name;
        WAVEFORMATEX wave;
        ULONG formatLength;
        HRESULT expected;
    };
    WAVEFORMATEX mono = PcmFormat(44100, 16, 1);
    WAVEFORMATEX rate48k = PcmFormat(48000, 16, 2);
    WAVEFORMATEX eightBit = PcmFormat(44100, 8, 2);
    WAVEFORMATEX withExtra = CaptureWave();
    // The block passed stays 18 bytes long although this field declares 22 more.
    withExtra.cbSize = 22;
    const Case cases[] = {
        {"capture format", CaptureWave(), sizeof(WAVEFORMATEX), S_OK},
        {"16-byte PCMWAVEFORMAT", CaptureWave(), sizeof(PCMWAVEFORMAT), S_OK},
        {"mono", mono, sizeof(WAVEFORMATEX), VFW_E_INVALIDMEDIATYPE},
        {"48000 Hz", rate48k, sizeof(WAVEFORMATEX), VFW_E_INVALIDMEDIATYPE},
        {"8 bit", eightBit, sizeof(WAVEFORMATEX), VFW_E_INVALIDMEDIATYPE},
        {"extra bytes declared", withExtra, sizeof(WAVEFORMATEX), VFW_E_INVALIDMEDIATYPE},
        {"format cut short", CaptureWave(), 12, VFW_E_INVALIDMEDIATYPE},
    };
    for (const Case& c : cases) {
        CMediaType type;
        WAVEFORMATEX wave = c.wave;
        CreateAudioMediaType(&wave, &type, TRUE);
        // Replaces the format block with the first formatLength bytes of the wave, leaving the
        // rest of the type alone. 16 bytes drop only cbSize, which is accepted; 12 bytes end
        // before nBlockAlign and wBitsPerSample, which is not.
        type.SetFormat(reinterpret_cast<const BYTE*>(&wave), c.formatLength);
        EXPECT_EQ(c.expected, m_pConfig->SetFormat(&type)) << c.name;
    }
    CMediaType video;
    WAVEFORMATEX wave = CaptureWave();
    ASSERT_EQ(S_OK, CreateAudioMediaType(&wave, &video, TRUE));
    // Only the major type differs from an acceptable type, so the refusal must come from that.
    video.SetType(&MEDIATYPE_Video);
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, m_pConfig->SetFormat(&video));
    EXPECT_EQ(E_POINTER, m_pConfig->SetFormat(nullptr));
}

TEST_F(LoopbackPinTest, BufferSuggestionsDecideTheBuffersAndWhatEachCarries)
{
    struct Case {
        const char* name;
        bool suggest;
        // Buffer count, bytes per buffer, alignment and prefix, in that order; only the first two
        // are compared with the outcome.
        ALLOCATOR_PROPERTIES suggested;
        bool afterConnecting;
        long buffers;
        long bytes;
    };
    // 4098 bytes hold 1024 whole frames of 4 bytes, hence 4096. Ten seconds are 10 * 176400 =
    // 1764000 bytes. A field of -1 states no preference and gives the same 6 buffers of 4096 bytes
    // as no suggestion at all.
    const Case cases[] = {
        {"no suggestion: 1024 frames", false, {}, false, 6, 4096},
        {"six buffers of 1024 frames", true, {6, 4096, 4, 0}, false, 6, 4096},
        {"larger buffers", true, {3, 8192, 4, 0}, false, 3, 8192},
        {"size cut to whole frames", true, {4, 4098, 1, 0}, false, 4, 4096},
        {"size cut to ten seconds", true, {2, 100000000, 4, 0}, false, 2, 1764000},
        {"no preferences", true, {-1, -1, -1, -1}, false, 6, 4096},
        {"suggested once connected", true, {8, 2048, 4, 0}, true, 8, 2048},
    };
    // Each case has a new graph and sink but shares the fixture's source, so the pin must be
    // unconnected and its suggestion reset before the next case begins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSink* pSink = TestSink::Create(S_OK);
        TestGraph graph;
        ASSERT_EQ(S_OK, graph.Add(m_pSource, L"Source"));
        ASSERT_EQ(S_OK, graph.Add(pSink, L"Sink"));
        ALLOCATOR_PROPERTIES actual = {};
        EXPECT_EQ(VFW_E_NO_ALLOCATOR, m_pNegotiation->GetAllocatorProperties(&actual));
        if (c.suggest && !c.afterConnecting) {
            EXPECT_EQ(S_OK, m_pNegotiation->SuggestAllocatorProperties(&c.suggested));
        }
        ASSERT_EQ(S_OK, graph.Connect(m_pPin, pSink->Pin()));
        // Here the connection already has its allocator properties, and the suggestion must still
        // replace them.
        if (c.suggest && c.afterConnecting) {
            EXPECT_EQ(S_OK, m_pNegotiation->SuggestAllocatorProperties(&c.suggested));
        }
        ASSERT_EQ(S_OK, m_pNegotiation->GetAllocatorProperties(&actual));
        EXPECT_EQ(c.buffers, actual.cBuffers);
        EXPECT_EQ(c.bytes, actual.cbBuffer);

        ASSERT_EQ(S_OK, graph.Run());
        EXPECT_EQ(VFW_E_NOT_STOPPED, m_pNegotiation->SuggestAllocatorProperties(&c.suggested));
        // Three buffers, where they come quickly enough to wait for.
        const long long frames = c.bytes / 4;
        // 4096 frames last about 93 ms, so three such buffers fit easily in the 3 s wait. The
        // ten-second buffers of 441000 frames would need 30 s; that case closes at once and
        // expects fewer than three.
        const bool watched = frames <= 4096;
        if (watched) {
            EXPECT_TRUE(WaitFor([&] { return pSink->Samples().size() >= 3; }, 3000));
        }
        graph.Close();
        const std::vector<ReceivedSample> samples = pSink->Samples();
        EXPECT_EQ(watched, samples.size() >= 3);
        // Each buffer is full and stamped with the stream time of the frames it carries.
        for (size_t k = 0; k < samples.size(); ++k) {
            ASSERT_EQ(static_cast<size_t>(c.bytes), samples[k].data.size()) << k;
            // Multiplying before dividing keeps rounding from adding up: with 1024 frames, buffer
            // 1 starts at 232199 and buffer 2 at 464399, not 464398. Each stop equals the next
            // start, so the stamps leave no gap.
            EXPECT_EQ(static_cast<REFERENCE_TIME>(k * frames * 10000000LL / 44100), samples[k].start) << k;
            EXPECT_EQ(static_cast<REFERENCE_TIME>((k + 1) * frames * 10000000LL / 44100), samples[k].stop) << k;
        }
        pSink->Release();
        // Back to the defaults for the next case.
        const ALLOCATOR_PROPERTIES none = {-1, -1, -1, -1};
        m_pNegotiation->SuggestAllocatorProperties(&none);
    }
    EXPECT_EQ(E_POINTER, m_pNegotiation->SuggestAllocatorProperties(nullptr));
    EXPECT_EQ(E_POINTER, m_pNegotiation->GetAllocatorProperties(nullptr));
}

} // namespace
