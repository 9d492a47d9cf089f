// What the graph that plays a file is made of under Wine: the file source, Wine's decoding
// parser, and a sound renderer fed straight by the parser. Wine's MP3 decoder filter never
// enters it: when a graph with that filter stops while playing, the splitter's streaming thread
// can push a sample into the decoder after the decoder has freed its lock, and the process dies
// (an invalid handle, or a heap corrupted a little later) or the stop never returns.

#include <gtest/gtest.h>

#include <objbase.h>
#include <uuids.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wrl/client.h>

#include "PlaybackGraph.h"
#include "PlayerTesting.h"

using Microsoft::WRL::ComPtr;

namespace {

// Wine's parser that decodes inside GStreamer ("GStreamer splitter filter").
const CLSID kDecodingParser = {0xf9d8d64e, 0xa144, 0x47dc, {0x8e, 0xe0, 0xf5, 0x34, 0x98, 0x37, 0x2c, 0x29}};

bool Less(const CLSID& a, const CLSID& b)
{
    return memcmp(&a, &b, sizeof(CLSID)) < 0;
}

std::vector<CLSID> Sorted(std::vector<CLSID> classes)
{
    std::sort(classes.begin(), classes.end(), Less);
    return classes;
}

// The class of every filter in the graph, in no particular order.
std::vector<CLSID> FilterClasses(IFilterGraph* graph)
{
    std::vector<CLSID> classes;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(&filters)))
        return classes;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        CLSID id = GUID_NULL;
        filter->GetClassID(&id);
        classes.push_back(id);
    }
    return Sorted(classes);
}

// Lists the audio renderer devices over and over on a thread of its own, as the other programs
// of the machine do: Wine writes their registry keys again at each listing.
class RendererListing {
public:
    RendererListing()
        : m_thread([this] {
              CoInitializeEx(nullptr, COINIT_MULTITHREADED);
              while (!m_stop) {
                  ComPtr<ICreateDevEnum> devices;
                  ComPtr<IEnumMoniker> monikers;
                  if (SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_PPV_ARGS(&devices))) &&
                      devices->CreateClassEnumerator(CLSID_AudioRendererCategory, &monikers, 0) == S_OK) {
                      ComPtr<IMoniker> moniker;
                      while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK)
                          ++m_listed;
                  }
              }
              CoUninitialize();
          })
    {
    }
    ~RendererListing()
    {
        m_stop = true;
        m_thread.join();
    }
    int Listed() const { return m_listed; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_listed{0};
    std::thread m_thread;
};

class TunewellGraphMakeup : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(TunewellGraphMakeup, AnMp3OrWavFileGoesThroughTheDecodingParserStraightIntoOneSoundRenderer)
{
    const std::vector<CLSID> expected = Sorted({CLSID_AsyncReader, kDecodingParser, CLSID_DSoundRender});
    for (const std::wstring& file : {ToneMp3(), ToneWav()}) {
        CPlaybackGraph graph;
        ASSERT_HRESULT_SUCCEEDED(graph.Open(file.c_str()));
        EXPECT_TRUE(FilterClasses(graph.FilterGraph()) == expected) << "an unexpected filter plays the file";
    }
}

// The renderer is made by its class id, not looked up among the audio renderer devices, so a
// listing of the devices at the same moment neither fails the load nor brings another road
// (with Wine's MP3 decoder) into the graph.
TEST_F(TunewellGraphMakeup, LoadsWhileTheAudioRenderersAreListedBuildTheSameGraph)
{
    const std::vector<CLSID> expected = Sorted({CLSID_AsyncReader, kDecodingParser, CLSID_DSoundRender});
    RendererListing listing;
    ASSERT_TRUE(WaitUntil(10000, [&] { return listing.Listed() > 0; })) << "the audio renderers cannot be listed";
    for (int i = 0; i < 40; ++i) {
        CPlaybackGraph graph;
        ASSERT_HRESULT_SUCCEEDED(graph.Open(ToneMp3().c_str())) << "load " << i;
        ASSERT_TRUE(FilterClasses(graph.FilterGraph()) == expected) << "load " << i;
    }
}

} // namespace
