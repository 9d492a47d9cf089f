// Time per sample through a framework filter: a source delivers 4096-byte samples on one
// thread into input 0; the filter takes an output buffer with InitializeOutputSample, copies
// the data and delivers it through its output queue to a sink, on the streaming thread or
// on the queue's own thread.

#include <cstdio>

#include "GraphTesting.h"
#include "PcmSource.h"
#include "TestMultiFilter.h"
#include "TestSink.h"

namespace {

const int kSamples = 2000;
const size_t kSampleBytes = 4096;

// With throughFilter false the source delivers straight to the sink: the cost of the
// source, the sink and the platform without the framework.
double MicrosecondsPerSample(HRESULT sinkCanBlock, bool throughFilter = true)
{
    TestGraph graph;
    PcmSource* pSource = PcmSource::CreateManual();
    TestMultiFilter* pFilter = TestMultiFilter::Create();
    TestSink* pSink = TestSink::Create(sinkCanBlock);
    graph.Add(pSource, L"Source");
    graph.Add(pFilter, L"Multi");
    graph.Add(pSink, L"Sink");
    double result = -1;
    bool connected = throughFilter ? graph.Connect(pSource->Pin(), pFilter->InputPin(0)) == S_OK &&
                                         graph.Connect(pFilter->OutputPin(0), pSink->Pin()) == S_OK
                                   : graph.Connect(pSource->Pin(), pSink->Pin()) == S_OK;
    if (connected && SUCCEEDED(graph.Run())) {
        SourceSample sample;
        sample.data.assign(kSampleBytes, 0x5a);
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        for (int i = 0; i < kSamples; ++i) {
            pSource->DeliverSample(sample);
        }
        WaitFor([&] { return pSink->Samples().size() == static_cast<size_t>(kSamples); }, 60000);
        QueryPerformanceCounter(&end);
        if (pSink->Samples().size() == static_cast<size_t>(kSamples)) {
            result = 1e6 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart / kSamples;
        }
        graph.Stop();
    }
    graph.Close();
    pSink->Release();
    pFilter->Release();
    pSource->Release();
    return result;
}

// What one buffer of the platform's memory allocator costs, taken and given back: each
// sample above takes two (the source's and the filter's output buffer).
double AllocatorMicroseconds()
{
    IMemAllocator* pAllocator = nullptr;
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                reinterpret_cast<void**>(&pAllocator)))) {
        return -1;
    }
    ALLOCATOR_PROPERTIES wanted{4, static_cast<long>(kSampleBytes), 1, 0};
    ALLOCATOR_PROPERTIES actual;
    pAllocator->SetProperties(&wanted, &actual);
    pAllocator->Commit();
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kSamples; ++i) {
        IMediaSample* pSample = nullptr;
        if (SUCCEEDED(pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0))) {
            pSample->Release();
        }
    }
    QueryPerformanceCounter(&end);
    pAllocator->Decommit();
    pAllocator->Release();
    return 1e6 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart / kSamples;
}

} // namespace

int main()
{
    ComApartment com;
    std::printf("framework delivery, %d samples of %u bytes (sink copies each sample)\n", kSamples,
                static_cast<unsigned>(kSampleBytes));
    std::printf("  on the streaming thread: %.1f us per sample\n", MicrosecondsPerSample(S_FALSE));
    std::printf("  through the queue thread: %.1f us per sample\n", MicrosecondsPerSample(S_OK));
    std::printf("  source straight to the sink, no filter: %.1f us per sample\n", MicrosecondsPerSample(S_FALSE, false));
    std::printf("  platform allocator, one buffer taken and given back: %.1f us\n", AllocatorMicroseconds());
    return 0;
}
