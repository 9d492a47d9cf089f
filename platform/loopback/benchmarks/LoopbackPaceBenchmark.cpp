// Prints how many frames per second the loopback source delivers next to the system's own
// audio capture filter on the default recording device, both set to 44100 Hz 16-bit stereo
// with buffers of 1024 frames, in one running graph: the mixer pairs their buffers by order
// of arrival, so a gap between the two figures is how fast the voice and the playback would
// drift apart in a recording.

#include <streams.h>

#include <cstdio>
#include <vector>

#include "GraphTesting.h"
#include "LoopbackTesting.h"
#include "PcmBytes.h"
#include "TestSink.h"

namespace {

const int kSeconds = 10;

size_t FramesOf(TestSink* pSink)
{
    size_t frames = 0;
    for (const ReceivedSample& sample : pSink->Samples()) {
        frames += sample.data.size() / 4;
    }
    return frames;
}

// The first output pin of the filter, set to the capture format and six 4096-byte buffers.
IPin* ConfiguredOutput(IBaseFilter* pFilter)
{
    IEnumPins* pEnum = nullptr;
    IPin* pPin = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum))) {
        return nullptr;
    }
    pEnum->Next(1, &pPin, nullptr);
    pEnum->Release();
    if (pPin == nullptr) {
        return nullptr;
    }
    SetCapturePcmFormat(pPin);
    SuggestCaptureBuffers(pPin, 6, 4096);
    return pPin;
}

} // namespace

int main()
{
    ComApartment com;
    LoopbackLibrary library;
    IBaseFilter* pLoopback = library.Loaded() ? library.CreateSource() : nullptr;
    IBaseFilter* pMicrophone = nullptr;
    CoCreateInstance(CLSID_AudioRecord, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     reinterpret_cast<void**>(&pMicrophone));
    if (pLoopback == nullptr || pMicrophone == nullptr) {
        std::printf("cannot create the loopback source or the audio capture filter\n");
        return 1;
    }
    TestGraph graph;
    IBaseFilter* sources[] = {pLoopback, pMicrophone};
    TestSink* sinks[] = {TestSink::Create(S_OK), TestSink::Create(S_OK)};
    const char* names[] = {"loopback source", "audio capture filter"};
    for (int i = 0; i < 2; ++i) {
        graph.Add(sources[i], i == 0 ? L"Loopback" : L"Microphone");
        graph.Add(sinks[i], i == 0 ? L"LoopbackSink" : L"MicrophoneSink");
        IPin* pOut = ConfiguredOutput(sources[i]);
        const HRESULT hr = pOut != nullptr ? graph.Connect(pOut, sinks[i]->Pin()) : E_FAIL;
        if (pOut != nullptr) {
            pOut->Release();
        }
        if (FAILED(hr)) {
            std::printf("cannot connect the %s: 0x%08lx\n", names[i], static_cast<unsigned long>(hr));
            return 1;
        }
    }
    graph.Run();
    std::printf("seconds  loopback frames  capture filter frames\n");
    for (int second = 1; second <= kSeconds; ++second) {
        Sleep(1000);
        std::printf("%7d  %15zu  %21zu\n", second, FramesOf(sinks[0]), FramesOf(sinks[1]));
    }
    const size_t loopback = FramesOf(sinks[0]);
    const size_t microphone = FramesOf(sinks[1]);
    graph.Close();
    std::printf("frames per second over %d s: loopback %.0f, audio capture filter %.0f (real time 44100)\n", kSeconds,
                static_cast<double>(loopback) / kSeconds, static_cast<double>(microphone) / kSeconds);
    for (TestSink* pSink : sinks) {
        pSink->Release();
    }
    pMicrophone->Release();
    pLoopback->Release();
    return 0;
}
