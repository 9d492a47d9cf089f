/*
 * Checks how capture devices, the audio mixer and the Sample Grabber are joined into a recording
 * graph, by building real graphs and then asking their pins what they connected to. Tests that
 * start from device names go through DSCaptureSession::BuildRecordingGraph; the others call the
 * graph's own stages directly: ConfigureCapturePin, BuildAudioMixerChain and AddSampleGrabber.
 * Helpers read back the peer filter, the agreed format and the allocator of a pin, and the test
 * filters also report what they were asked to do. The fixture keeps COM running and collects
 * message boxes, so that a table row can expect either silence or one exact text.
 */
#include <gtest/gtest.h>

#include <streams.h>
#include <errors.h>

#include <string>
#include <vector>

#include "CaptureTestIds.h"
#include "CaptureTesting.h"
#include "DSCaptureSession.h"
#include "GraphTesting.h"
#include "MessageBoxRecorder.h"
#include "PcmBytes.h"
#include "Util.h"

namespace {

// 44100 Hz, 16 bits, two channels: a frame is 4 bytes, the figure behind the buffer sizes expected
// below.
const CaptureFormat kCaptureFormat = {44100, 16, 2};
// Compared exactly with the caption of the box shown when a capture filter cannot be connected to
// the mixer.
const wchar_t kChainCaption[] = L"DSGraph::BuildAudioMixerChain";
// {D4F39FA5-3E76-44FC-B8FE-FC62545BA730}
const CLSID kMixerClass = {0xd4f39fa5, 0x3e76, 0x44fc, {0xb8, 0xfe, 0xfc, 0x62, 0x54, 0x5b, 0xa7, 0x30}};

// A device name of a case: a friendly name of the test devices, or, starting with '@' or
// empty, a display name taken as it is.
std::wstring DisplayNameFor(const std::wstring& name)
{
    // Both kinds must get through untouched: an empty name is itself a case, and a name starting
    // with '@' is already a display name that need not belong to a present device, so looking it
    // up would fail the test.
    if (name.empty() || name[0] == L'@')
        return name;
    const std::wstring displayName = DisplayNameOf(name);
    EXPECT_FALSE(displayName.empty()) << "no capture device named " << testing::PrintToString(name);
    return displayName;
}

// A pin that is not found fails the test without ending it, and the caller goes on with an empty
// pointer.
ComPtr<IPin> MixerPin(IBaseFilter* mixer, const wchar_t* id)
{
    ComPtr<IPin> pin;
    EXPECT_EQ(mixer->FindPin(id, &pin), S_OK) << testing::PrintToString(std::wstring(id));
    return pin;
}

// The result of the search is not checked here; a name the graph does not know leaves the pointer
// empty, which callers test for. A filter that is found comes with a reference, released by the
// ComPtr.
ComPtr<IBaseFilter> FilterNamed(DSGraph* graph, const wchar_t* name)
{
    ComPtr<IBaseFilter> filter;
    graph->GetGraphBuilder()->FindFilterByName(name, &filter);
    return filter;
}

// COM promises a stable pointer only for IUnknown obtained through QueryInterface, so two
// interface pointers to one filter may differ while these do not. A null on either side gives
// false, even when both are null; a caller that expects "no filter" has to test for that
// separately.
bool SameObject(IUnknown* a, IUnknown* b)
{
    ComPtr<IUnknown> ua, ub;
    return a && b && SUCCEEDED(a->QueryInterface(IID_PPV_ARGS(&ua))) &&
           SUCCEEDED(b->QueryInterface(IID_PPV_ARGS(&ub))) && ua.Get() == ub.Get();
}

// The friendly name of the session's device whose filter feeds that mixer input; "" when
// the input is not connected.
std::wstring DeviceOnInput(const DSCaptureSession& session, IBaseFilter* mixer, const wchar_t* input)
{
    ComPtr<IBaseFilter> peer = PeerFilter(MixerPin(mixer, input).Get());
    if (!peer)
        return L"";
    // Devices hold their filters as separate interface pointers, so the match is made by object
    // identity. A peer that belongs to no device of the session gives a text of its own, which
    // keeps it apart from an unconnected input.
    for (DSCaptureDevice* device : session.GetDevices())
        if (SameObject(device->GetFilter(), peer.Get()))
            return device->GetFriendlyName().str();
    return L"(another filter)";
}

// Makes the mixer straight from the library file and its class id. The result code is dropped, so
// callers have to test the pointer.
ComPtr<IBaseFilter> CreateMixer()
{
    ComPtr<IBaseFilter> mixer;
    nsPlimsk::CUtil::CreateInstanceFromDll(L"Crellan.dll", kMixerClass, IID_IBaseFilter, &mixer);
    return mixer;
}

// What the platform says when the last of these capture filters (of the test server's
// classes, each in its default format) cannot be connected to its mixer input, the others
// connected to theirs; found with a graph of the test's own.
std::wstring ConnectionFailureText(const std::vector<const CLSID*>& captureClasses)
{
    // The expected text is taken from a real failure instead of being written out here, because
    // the platform words it and the wording can depend on system and language. The graph is
    // separate from the one under test and goes away on return, together with its connections.
    CaptureServer server;
    TestGraph graph;
    ComPtr<IBaseFilter> mixer = CreateMixer();
    EXPECT_TRUE(mixer);
    graph.Add(mixer.Get(), L"mixer");
    HRESULT hr = S_OK;
    for (size_t i = 0; i < captureClasses.size(); ++i) {
        ComPtr<IBaseFilter> capture = server.Create(*captureClasses[i]);
        EXPECT_TRUE(capture);
        const std::wstring name = L"capture " + std::to_wstring(i);
        // DirectShow connects only pins whose filters are in the same graph, so the filter is
        // added before Connect. The graph then holds its own reference, which keeps the filter
        // alive when `capture` goes out of scope at the end of the round.
        graph.Add(capture.Get(), name.c_str());
        ComPtr<IPin> out;
        capture->FindPin(L"Capture", &out);
        const std::wstring input = L"Input " + std::to_wstring(i);
        hr = graph.Graph()->Connect(out.Get(), MixerPin(mixer.Get(), input.c_str()).Get());
        // Only the last connection may fail. With one class, round 0 expects 0 + 1 < 1, a failure;
        // with two, round 0 expects 1 < 2, a success, and round 1 expects 2 < 2, a failure. `hr`
        // therefore leaves the loop with the code of the failed connection.
        EXPECT_EQ(SUCCEEDED(hr), i + 1 < captureClasses.size());
    }
    wchar_t text[100] = {};
    AMGetErrorTextW(hr, text, 100);
    // An empty text would let a comparison with an empty message box pass for the wrong reason.
    EXPECT_NE(text[0], L'\0');
    return text;
}

// Members are built in order and destroyed in reverse, after the locals of a test body. With the
// apartment first, COM is up before anything uses it and stays up until the tests' own pointers
// are released.
class RecordingGraphTest : public ::testing::Test {
protected:
    StaApartment m_com;
    MessageBoxRecorder m_boxes;
};

// Each row gives two device names and what should come of them. Devices that bind take the mixer's
// inputs in turn, so when the first name does not bind the second device lands on input 0. An
// empty first name differs: nothing is built and the second name is not bound either. A source
// that binds but cannot connect still leaves its device and the mixer, but no recording graph.
TEST_F(RecordingGraphTest, BuildConnectsTheDevicesThatBindToTheMixerInOrder)
{
    // Worked out before the loop, in a graph that is already gone when the first session is built.
    const std::wstring failure = ConnectionFailureText({&CLSID_CaptureUnknownAudio});
    const struct {
        const char* label;
        std::wstring first;
        std::wstring second;
        std::vector<std::wstring> devices; // friendly names, in order
        bool mixer;
        bool graph;
        std::wstring input0; // device feeding the input; "" unconnected
        std::wstring input1;
        bool connectionBox;
    } cases[] = {
        {"microphone alone", kTestMicrophone, L"", {kTestMicrophone}, true, true, kTestMicrophone, L"", false},
        {"empty first name", L"", kTestMicrophone, {}, false, false, L"", L"", false},
        {"first name does not bind", kMissingDevice, kTestMicrophone, {kTestMicrophone}, true, true, kTestMicrophone,
         L"", false},
        {"microphone and a second source", kTestMicrophone, CAPTURE_WITHOUT_BUFFER_NEGOTIATION_NAME,
         {kTestMicrophone, CAPTURE_WITHOUT_BUFFER_NEGOTIATION_NAME}, true, true, kTestMicrophone,
         CAPTURE_WITHOUT_BUFFER_NEGOTIATION_NAME, false},
        // The mixer offers its output a type only once input 0 is connected, so the grabber
        // stage fails and the graph, dropped, lets go of the microphone.
        {"microphone and the loopback source", kTestMicrophone, kLoopbackSource, {kTestMicrophone, kLoopbackSource},
         true, true, kTestMicrophone, kLoopbackSource, false},
        {"first source cannot connect", CAPTURE_UNKNOWN_AUDIO_NAME, kTestMicrophone,
         {CAPTURE_UNKNOWN_AUDIO_NAME, kTestMicrophone}, true, false, L"", L"", true},
        {"only source cannot connect", CAPTURE_UNKNOWN_AUDIO_NAME, L"", {CAPTURE_UNKNOWN_AUDIO_NAME}, true, false, L"",
         L"", true},
        {"PCM offered only as WAVEFORMATEXTENSIBLE", CAPTURE_EXTENSIBLE_ONLY_NAME, L"", {CAPTURE_EXTENSIBLE_ONLY_NAME},
         true, true, CAPTURE_EXTENSIBLE_ONLY_NAME, L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The recorder is shared by all rows, so a box left from an earlier row would be counted
        // against this one.
        m_boxes.Clear();
        DSCaptureSession session;
        IBaseFilter* mixerOut = nullptr;
        session.BuildRecordingGraph(&mixerOut, &kCaptureFormat, 2, DisplayNameFor(c.first).c_str(),
                                    DisplayNameFor(c.second).c_str());
        // BuildRecordingGraph hands the caller a reference to the mixer. Attach takes it over
        // without adding another, so the ComPtr's release is the one that balances it.
        ComPtr<IBaseFilter> mixer;
        mixer.Attach(mixerOut);

        std::vector<std::wstring> devices;
        for (DSCaptureDevice* device : session.GetDevices())
            devices.push_back(device->GetFriendlyName().str());
        EXPECT_EQ(devices, c.devices);
        EXPECT_EQ(mixer != nullptr, c.mixer);
        EXPECT_EQ(session.GetRecordingGraph() != nullptr, c.graph);
        // Compares the whole list, so a second box would fail the row just as a missing one would.
        EXPECT_EQ(m_boxes.Texts(), c.connectionBox ? std::vector<std::wstring>{failure} : std::vector<std::wstring>{});
        EXPECT_EQ(m_boxes.Captions(),
                  c.connectionBox ? std::vector<std::wstring>{kChainCaption} : std::vector<std::wstring>{});
        if (!mixer)
            continue;
        // A mixer once made leaves its library loaded, whatever became of the graph.
        EXPECT_NE(GetModuleHandleW(L"Crellan.dll"), nullptr);
        // The mixer can be asked even when the graph is gone, because the test holds its own
        // reference. Where the first source cannot connect, both inputs are expected empty, the
        // microphone's too, since dropping the graph breaks the connections made in it.
        EXPECT_EQ(DeviceOnInput(session, mixer.Get(), L"Input 0"), c.input0);
        EXPECT_EQ(DeviceOnInput(session, mixer.Get(), L"Input 1"), c.input1);
        if (!c.graph)
            continue;
        DSAudioGraph* graph = session.GetRecordingGraph();
        EXPECT_TRUE(SameObject(FilterNamed(graph, L"Quenby Audio Mixer").Get(), mixer.Get()));
        ComPtr<IBaseFilter> grabber = FilterNamed(graph, L"Grabber");
        ASSERT_TRUE(grabber);
        // The mixer's output has to lead directly to the grabber, with no converter put in
        // between.
        EXPECT_TRUE(SameObject(PeerFilter(MixerPin(mixer.Get(), L"Output 0").Get()).Get(), grabber.Get()));
    }
}

// What a connected input pin agreed on: the format, the length of its format block and the
// allocator's buffers. The length tells the two PCM layouts apart: 18 bytes for a bare
// WAVEFORMATEX, 40 for a WAVEFORMATEXTENSIBLE. All fields stay zero for a pin that is not
// connected.
struct PinOutcome {
    DWORD samplesPerSec;
    WORD bitsPerSample;
    WORD channels;
    ULONG formatLength;
    long buffers;
    long bufferSize;
};

PinOutcome ConnectionOf(IPin* pInputPin)
{
    PinOutcome outcome = {};
    AM_MEDIA_TYPE type = {};
    if (SUCCEEDED(pInputPin->ConnectionMediaType(&type))) {
        // This assignment replaces the whole struct and zeroes the buffer fields, so the allocator
        // has to be read after it.
        if (const WAVEFORMATEX* wave = WaveOf(type))
            outcome = {wave->nSamplesPerSec, wave->wBitsPerSample, wave->nChannels, type.cbFormat, 0, 0};
        // ConnectionMediaType fills a caller's struct with a format block of its own, which the
        // caller must free. The struct is on the stack, so only its contents are released.
        FreeMediaType(type);
    }
    ALLOCATOR_PROPERTIES properties = {};
    if (AllocatorOf(pInputPin, &properties)) {
        outcome.buffers = properties.cBuffers;
        outcome.bufferSize = properties.cbBuffer;
    }
    return outcome;
}

// Compares field by field, so that a failure shows which value is off.
void ExpectOutcome(const PinOutcome& actual, const PinOutcome& expected)
{
    EXPECT_EQ(actual.samplesPerSec, expected.samplesPerSec);
    EXPECT_EQ(actual.bitsPerSample, expected.bitsPerSample);
    EXPECT_EQ(actual.channels, expected.channels);
    EXPECT_EQ(actual.formatLength, expected.formatLength);
    EXPECT_EQ(actual.buffers, expected.buffers);
    EXPECT_EQ(actual.bufferSize, expected.bufferSize);
}

// What a test capture filter's pin was asked: SetFormat calls and the buffer request
// ({0} when none). False for a filter that is not one of the test server's.
bool AskedOf(IBaseFilter* filter, LONG* setFormats, ALLOCATOR_PROPERTIES* suggestion)
{
    ComPtr<ICaptureTestRecord> record;
    if (FAILED(filter->QueryInterface(IID_ICaptureTestRecord, &record)))
        return false;
    EXPECT_EQ(record->GetSetFormatCount(setFormats), S_OK);
    *suggestion = {};
    // The result is not checked; a pin that was asked for no buffers is expected to read as the
    // zeros set just before.
    record->GetSuggestedAllocator(suggestion);
    return true;
}

void ExpectRequest(const ALLOCATOR_PROPERTIES& actual, const ALLOCATOR_PROPERTIES& expected)
{
    EXPECT_EQ(actual.cBuffers, expected.cBuffers);
    EXPECT_EQ(actual.cbBuffer, expected.cbBuffer);
    EXPECT_EQ(actual.cbAlign, expected.cbAlign);
    EXPECT_EQ(actual.cbPrefix, expected.cbPrefix);
}

// Six buffers of 1323 frames (three 10 ms packets at 44100 Hz) of 16-bit stereo, aligned to
// the frame.
const ALLOCATOR_PROPERTIES kSixFrameBuffers = {6, 5292, 4, 0};
// Also stands in the rows of the test microphone, where AskedOf returns false and the value is not
// compared.
const ALLOCATOR_PROPERTIES kNoRequest = {0, 0, 0, 0};
// The test filters' own buffers, when nobody asks for others.
const long kTestFilterBuffers = 4;
const long kTestFilterBufferSize = 8192;

// Builds with one source per row and looks at input 0. The full outcome is an 18-byte format and 6
// buffers of 1323 * 4 = 5292 bytes. The format and the buffers are requested separately: a pin
// without buffer negotiation still takes the format, one SetFormat call, but keeps its own 4
// buffers of 8192 bytes. A pin without stream configuration cannot be asked for either and
// connects with what it offers.
TEST_F(RecordingGraphTest, CapturePinsConnectWithTheCaptureFormatAndSixBuffersOf1323Frames)
{
    const struct {
        const wchar_t* source;
        PinOutcome connection;            // at mixer input 0, with its allocator
        LONG setFormats;                  // test filters only
        ALLOCATOR_PROPERTIES request;
    } cases[] = {
        {kTestMicrophone, {44100, 16, 2, 18, 6, 5292}, 0, kNoRequest},
        // Set to its second type, the capture format, before it connects.
        {CAPTURE_48000_FIRST_NAME, {44100, 16, 2, 18, 6, 5292}, 1, kSixFrameBuffers},
        {CAPTURE_WITHOUT_BUFFER_NEGOTIATION_NAME, {44100, 16, 2, 18, kTestFilterBuffers, kTestFilterBufferSize}, 1,
         kNoRequest},
        // Left as it is: 44100 Hz is offered only with a longer format block.
        {CAPTURE_EXTENSIBLE_ONLY_NAME, {44100, 16, 2, 40, kTestFilterBuffers, kTestFilterBufferSize}, 0, kNoRequest},
        {CAPTURE_WITHOUT_STREAM_CONFIG_NAME, {44100, 16, 2, 18, kTestFilterBuffers, kTestFilterBufferSize}, 0,
         kNoRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.source)));
        DSCaptureSession session;
        IBaseFilter* mixerOut = nullptr;
        session.BuildRecordingGraph(&mixerOut, &kCaptureFormat, 2, DisplayNameFor(c.source).c_str(), L"");
        ComPtr<IBaseFilter> mixer;
        mixer.Attach(mixerOut);
        ASSERT_TRUE(mixer);
        ASSERT_NE(session.GetRecordingGraph(), nullptr);
        ASSERT_EQ(session.GetDevices().size(), 1u);

        ExpectOutcome(ConnectionOf(MixerPin(mixer.Get(), L"Input 0").Get()), c.connection);
        // The Sample Grabber receives what input 0 carries.
        ComPtr<IPin> grabberInput;
        ASSERT_EQ(FilterNamed(session.GetRecordingGraph(), L"Grabber")->FindPin(L"In", &grabberInput), S_OK);
        // Only the rate and the block length are compared: the grabber's connection has an
        // allocator of its own, which need not match the one at input 0.
        const PinOutcome grabbed = ConnectionOf(grabberInput.Get());
        EXPECT_EQ(grabbed.samplesPerSec, c.connection.samplesPerSec);
        EXPECT_EQ(grabbed.formatLength, c.connection.formatLength);

        LONG setFormats = 0;
        ALLOCATOR_PROPERTIES request = {};
        // Only the test server's filters keep such a record; for the microphone the connection
        // above is the whole check.
        if (AskedOf(session.GetDevices()[0]->GetFilter(), &setFormats, &request)) {
            EXPECT_EQ(setFormats, c.setFormats);
            ExpectRequest(request, c.request);
        }
        EXPECT_TRUE(m_boxes.Texts().empty());
    }
}

// A first source whose default type is 48000 Hz connects first and latches the mixer to its
// format unless it takes the capture format before it connects; the second source, offering
// only (or by default) 44100 Hz, must then connect too.
TEST_F(RecordingGraphTest, BothSourcesConnectInTheCaptureFormatWhenTheFirstDefaultsToAnother)
{
    // The result for a pin that takes both the format and the buffer request; input 0 must show it
    // in each row, although that filter's first type is 48000 Hz.
    const PinOutcome kSixBuffers = {44100, 16, 2, 18, 6, 5292};
    const struct {
        const wchar_t* second;
        PinOutcome input1;
    } cases[] = {
        {CAPTURE_WITHOUT_BUFFER_NEGOTIATION_NAME, {44100, 16, 2, 18, kTestFilterBuffers, kTestFilterBufferSize}},
        {kLoopbackSource, kSixBuffers},
        {kTestMicrophone, kSixBuffers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.second)));
        m_boxes.Clear();
        DSCaptureSession session;
        IBaseFilter* mixerOut = nullptr;
        session.BuildRecordingGraph(&mixerOut, &kCaptureFormat, 2, DisplayNameFor(CAPTURE_48000_FIRST_NAME).c_str(),
                                    DisplayNameFor(c.second).c_str());
        ComPtr<IBaseFilter> mixer;
        mixer.Attach(mixerOut);
        ASSERT_TRUE(mixer);
        EXPECT_TRUE(m_boxes.Texts().empty());
        EXPECT_EQ(DeviceOnInput(session, mixer.Get(), L"Input 0"), CAPTURE_48000_FIRST_NAME);
        EXPECT_EQ(DeviceOnInput(session, mixer.Get(), L"Input 1"), c.second);
        // If the first source had connected at its default rate, this would read 48000 here and
        // the second source would have been refused.
        ExpectOutcome(ConnectionOf(MixerPin(mixer.Get(), L"Input 0").Get()), kSixBuffers);
        ExpectOutcome(ConnectionOf(MixerPin(mixer.Get(), L"Input 1").Get()), c.input1);
        ASSERT_NE(session.GetRecordingGraph(), nullptr);
        ComPtr<IPin> grabberInput;
        ASSERT_EQ(FilterNamed(session.GetRecordingGraph(), L"Grabber")->FindPin(L"In", &grabberInput), S_OK);
        const PinOutcome grabbed = ConnectionOf(grabberInput.Get());
        EXPECT_EQ(grabbed.samplesPerSec, 44100u);
        EXPECT_EQ(grabbed.bitsPerSample, 16);
        EXPECT_EQ(grabbed.channels, 2);
    }
}

// The format and the buffer request reach a pin before it connects: the connection is made
// in the format asked for, not in the pin's default one, with six buffers of 1323 frames.
TEST_F(RecordingGraphTest, MixerChainConnectsEachCapturePinInTheFormatItIsGiven)
{
    CaptureServer server;
    // The buffer always holds 1323 frames, whatever the rate; only the frame size changes it.
    // 16-bit mono and 8-bit stereo both have 2-byte frames and so get 2646 bytes, and at 22050 Hz
    // those frames last 60 ms instead of 30. In the last row the format is not offered, so no
    // buffers are requested either and the filter's own 4 of 8192 bytes remain.
    const struct {
        const char* label;
        const CLSID* filter; // null: the test microphone
        CaptureFormat format;
        PinOutcome connection;
    } cases[] = {
        {"test microphone, its default format", nullptr, {44100, 16, 2}, {44100, 16, 2, 18, 6, 1323 * 4}},
        {"test microphone, another rate, mono", nullptr, {22050, 16, 1}, {22050, 16, 1, 18, 6, 1323 * 2}},
        {"test microphone, 8 bit", nullptr, {44100, 8, 2}, {44100, 8, 2, 18, 6, 1323 * 2}},
        {"second type of a test filter", &CLSID_Capture48000First, {44100, 16, 2}, {44100, 16, 2, 18, 6, 1323 * 4}},
        {"format not offered: the default", &CLSID_Capture48000First, {44100, 16, 1},
         {48000, 16, 2, 18, kTestFilterBuffers, kTestFilterBufferSize}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IBaseFilter> capture = c.filter ? server.Create(*c.filter) : BindFilter(DisplayNameOf(kTestMicrophone));
        ASSERT_TRUE(capture);
        DSAudioGraph graph;
        const DSFilterList filters = {capture.Get()};
        ComPtr<IBaseFilter> mixer;
        mixer.Attach(graph.BuildAudioMixerChain(filters, &c.format));
        ASSERT_TRUE(mixer);
        ExpectOutcome(ConnectionOf(MixerPin(mixer.Get(), L"Input 0").Get()), c.connection);
        EXPECT_TRUE(m_boxes.Texts().empty());
    }
}

// A pin that does not offer the format asked for connects in its own; a second source in
// another format is then refused by the mixer, and the user is told.
TEST_F(RecordingGraphTest, SecondSourceInAnotherFormatThanTheFirstIsShownInABox)
{
    // The same two classes in the same order: the first connects at 48000 Hz, and the text comes
    // from the mixer's refusal of the second at 44100 Hz.
    const std::wstring failure =
        ConnectionFailureText({&CLSID_Capture48000First, &CLSID_CaptureWithoutBufferNegotiation});
    CaptureServer server;
    ComPtr<IBaseFilter> first = server.Create(CLSID_Capture48000First);
    ComPtr<IBaseFilter> second = server.Create(CLSID_CaptureWithoutBufferNegotiation);
    ASSERT_TRUE(first && second);
    // Neither offers 44100 Hz mono, so each keeps its default type.
    const CaptureFormat monoFormat = {44100, 16, 1};
    DSAudioGraph graph;
    const DSFilterList filters = {first.Get(), second.Get()};
    ComPtr<IBaseFilter> mixer;
    mixer.Attach(graph.BuildAudioMixerChain(filters, &monoFormat));
    // A refused source does not cost the caller the mixer: it comes back with the first source
    // still connected.
    ASSERT_TRUE(mixer);
    EXPECT_EQ(ConnectionOf(MixerPin(mixer.Get(), L"Input 0").Get()).samplesPerSec, 48000u);
    EXPECT_FALSE(PeerFilter(MixerPin(mixer.Get(), L"Input 1").Get()));
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::wstring>{failure});
    EXPECT_EQ(m_boxes.Captions(), std::vector<std::wstring>{kChainCaption});
}

// The test server's filter of that class, or a system filter.
ComPtr<IBaseFilter> MakeFilter(const CLSID& clsid)
{
    if (clsid == CLSID_NullRenderer) {
        ComPtr<IBaseFilter> renderer;
        CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer));
        return renderer;
    }
    // The CaptureServer is a temporary that is gone once this statement ends, so callers rely on
    // the filter outliving the object that made it.
    return CaptureServer().Create(clsid);
}

// Copies the bare 18-byte structure, with no extra bytes after it. Vectors compare by length too,
// so a pin holding the same PCM in a 40-byte WAVEFORMATEXTENSIBLE does not pass as equal.
std::vector<BYTE> WaveBytes(const WAVEFORMATEX& wave)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&wave);
    return std::vector<BYTE>(bytes, bytes + sizeof(WAVEFORMATEX));
}

// Result 0 means that the pin offered exactly this format as a bare WAVEFORMATEX and was set to
// it, even if it could not negotiate buffers. -1 means no output pin or no stream configuration,
// -2 that no offered type matches. After either failure the format is unchanged and no buffers
// were requested. The extensible filter shows the difference: 44100 Hz gives -2, while 22050 Hz,
// which it also offers bare, gives 0.
TEST_F(RecordingGraphTest, ConfigureCapturePinSetsOnlyAnExactBarePcmFormat)
{
    const std::vector<BYTE> unchanged; // the format the filter had before
    const struct {
        const char* label;
        const CLSID* filter; // null: the test microphone
        DWORD samplesPerSec;
        WORD bitsPerSample;
        WORD channels;
        int result;
        std::vector<BYTE> format; // the pin's format afterwards; empty: as before
        LONG setFormats;
        ALLOCATOR_PROPERTIES request;
    } cases[] = {
        {"capture format, offered second", &CLSID_Capture48000First, 44100, 16, 2, 0,
         WaveBytes(PcmFormat(44100, 16, 2)), 1, kSixFrameBuffers},
        {"another exact format", &CLSID_Capture48000First, 48000, 16, 2, 0, WaveBytes(PcmFormat(48000, 16, 2)), 1,
         kSixFrameBuffers},
        {"channels not offered", &CLSID_Capture48000First, 44100, 16, 1, -2, unchanged, 0, kNoRequest},
        {"offered only as WAVEFORMATEXTENSIBLE", &CLSID_CaptureExtensibleOnly, 44100, 16, 2, -2, unchanged, 0,
         kNoRequest},
        {"bare format beside an extensible one", &CLSID_CaptureExtensibleOnly, 22050, 16, 2, 0,
         WaveBytes(PcmFormat(22050, 16, 2)), 1, kSixFrameBuffers},
        {"no stream configuration", &CLSID_CaptureWithoutStreamConfig, 44100, 16, 2, -1, unchanged, 0, kNoRequest},
        {"no buffer negotiation", &CLSID_CaptureWithoutBufferNegotiation, 44100, 16, 2, 0,
         WaveBytes(PcmFormat(44100, 16, 2)), 1, kNoRequest},
        {"output pin without types", &CLSID_TestPassThrough, 44100, 16, 2, -2, unchanged, 0, kNoRequest},
        {"no output pin", &CLSID_NullRenderer, 44100, 16, 2, -1, unchanged, 0, kNoRequest},
        {"test microphone", nullptr, 44100, 16, 2, 0, WaveBytes(PcmFormat(44100, 16, 2)), 0, kNoRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IBaseFilter> filter = c.filter ? MakeFilter(*c.filter) : BindFilter(DisplayNameOf(kTestMicrophone));
        ASSERT_TRUE(filter);
        // Has to be read before the call: rows with an empty `format` expect the pin to have kept
        // exactly this.
        const std::vector<BYTE> before = CurrentCaptureFormat(filter.Get());
        EXPECT_EQ(DSGraph::ConfigureCapturePin(filter.Get(), c.samplesPerSec, c.bitsPerSample, c.channels), c.result);
        EXPECT_EQ(CurrentCaptureFormat(filter.Get()), c.format.empty() ? before : c.format);
        LONG setFormats = 0;
        ALLOCATOR_PROPERTIES request = {};
        if (AskedOf(filter.Get(), &setFormats, &request)) {
            // A format that is already the pin's first type, such as 48000 Hz here, is still set
            // once; a refused one must not reach SetFormat at all.
            EXPECT_EQ(setFormats, c.setFormats);
            ExpectRequest(request, c.request);
        }
    }
}

// The position in the list picks the input, so a null entry leaves its input open and the
// microphone behind it goes to input 1. A filter without an output pin is already in the graph
// when the chain stops at it, and the filters after it are not added. A third filter is added but
// finds no input. None of this shows a box.
TEST_F(RecordingGraphTest, MixerChainTakesListPositionsAsInputsAndStopsAtAFilterWithoutOutput)
{
    ComPtr<IBaseFilter> microphone = BindFilter(DisplayNameOf(kTestMicrophone));
    ComPtr<IBaseFilter> second = MakeFilter(CLSID_CaptureWithoutBufferNegotiation);
    ComPtr<IBaseFilter> third = MakeFilter(CLSID_Capture48000First);
    ComPtr<IBaseFilter> renderer = MakeFilter(CLSID_NullRenderer);
    ASSERT_TRUE(microphone && second && third && renderer);
    // The filters are made once and used by row after row. This works because each row's graph is
    // destroyed at the end of its round, which takes them out of it again.
    const struct {
        const char* label;
        DSFilterList filters;
        IBaseFilter* input0;
        IBaseFilter* input1;
        std::vector<IBaseFilter*> inGraph; // besides the mixer
    } cases[] = {
        {"a missing filter keeps its input", {nullptr, microphone.Get()}, nullptr, microphone.Get(), {microphone.Get()}},
        {"no output pin ends the chain", {renderer.Get(), microphone.Get()}, nullptr, nullptr, {renderer.Get()}},
        {"no third input", {microphone.Get(), second.Get(), third.Get()}, microphone.Get(), second.Get(),
         {microphone.Get(), second.Get(), third.Get()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DSAudioGraph graph;
        ComPtr<IBaseFilter> mixer;
        mixer.Attach(graph.BuildAudioMixerChain(c.filters, &kCaptureFormat));
        ASSERT_TRUE(mixer);
        // SameObject is false for two nulls, so an input expected to be open needs the second half
        // of the condition.
        EXPECT_TRUE(SameObject(PeerFilter(MixerPin(mixer.Get(), L"Input 0").Get()).Get(), c.input0) ||
                    (!c.input0 && !PeerFilter(MixerPin(mixer.Get(), L"Input 0").Get())));
        EXPECT_TRUE(SameObject(PeerFilter(MixerPin(mixer.Get(), L"Input 1").Get()).Get(), c.input1) ||
                    (!c.input1 && !PeerFilter(MixerPin(mixer.Get(), L"Input 1").Get())));
        std::vector<IBaseFilter*> inGraph;
        // Walks the filters in a fixed order, which the `inGraph` lists of the rows have to
        // follow, since the vectors are compared element by element.
        for (IBaseFilter* filter : {microphone.Get(), second.Get(), third.Get(), renderer.Get()}) {
            FILTER_INFO info = {};
            filter->QueryFilterInfo(&info);
            // A filter outside a graph reports null here. Otherwise QueryFilterInfo has added a
            // reference to the graph, and without the Release the graph would outlive its round
            // and keep the filters.
            if (info.pGraph) {
                inGraph.push_back(filter);
                info.pGraph->Release();
            }
        }
        EXPECT_EQ(inGraph, c.inGraph);
        EXPECT_TRUE(m_boxes.Texts().empty());
    }
    DSAudioGraph graph;
    // An empty list gives no mixer at all, unlike a list whose first entry is null.
    EXPECT_EQ(graph.BuildAudioMixerChain(DSFilterList(), &kCaptureFormat), nullptr);
}

TEST_F(RecordingGraphTest, SampleGrabberStageNeedsAMixerWhoseOutputConnects)
{
    DSAudioGraph graph;
    // Without a mixer the stage stops with -1 before it puts a grabber into the graph, so the same
    // graph can be used for the second half.
    EXPECT_EQ(graph.AddSampleGrabber(DSFilterList(), nullptr), -1);
    EXPECT_FALSE(FilterNamed(&graph, L"Grabber"));

    // A mixer without a connected input has no type to offer the grabber.
    ComPtr<IBaseFilter> renderer = MakeFilter(CLSID_NullRenderer);
    // The renderer has no output pin, so the chain returns a mixer with neither input connected,
    // which is the state this half needs.
    const DSFilterList filters = {renderer.Get()};
    ComPtr<IBaseFilter> mixer;
    mixer.Attach(graph.BuildAudioMixerChain(filters, &kCaptureFormat));
    ASSERT_TRUE(mixer);
    // -3 reports that the mixer's output could not be connected to the grabber; the pin is then
    // checked to be open.
    EXPECT_EQ(graph.AddSampleGrabber(filters, mixer.Get()), -3);
    EXPECT_FALSE(PeerFilter(MixerPin(mixer.Get(), L"Output 0").Get()));
}

} // namespace
