// The source when its capture cannot read the output (an unsupported mix format, say): it
// delivers silence while it tries again, then ends its stream and tells the graph, and the
// next Stop and Run tries afresh. A stand-in for the capture fails on cue.

#include <gtest/gtest.h>

#include <streams.h>
#include <audioclient.h>

#include "GraphTesting.h"
#include "LoopbackCaptureFilter.h"
#include "TestSink.h"

namespace {

// Giving up after a second: the first buffer's hold for its cushion has ended by then, so
// silence flows while the capture tries again.
const LoopbackCapture::Timing kTiming = {20, 1000};

// Waits up to timeoutMs for an event of the code from the graph; its first parameter, or
// S_OK when none came.
HRESULT WaitForEvent(IGraphBuilder* pGraph, long wanted, DWORD timeoutMs)
{
    IMediaEvent* pEvents = nullptr;
    if (FAILED(pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvents)))) {
        return S_OK;
    }
    HRESULT found = S_OK;
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (found == S_OK && GetTickCount64() < end) {
        long code = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        if (pEvents->GetEvent(&code, &first, &second, 50) == S_OK) {
            if (code == wanted) {
                found = static_cast<HRESULT>(first);
            }
            pEvents->FreeEventParams(code, first, second);
        }
    }
    pEvents->Release();
    return found;
}

TEST(LoopbackCaptureFailureTest, AnOutputItCannotReadEndsTheStreamAndTellsTheGraph)
{
    ComApartment com;
    TestGraph graph;
    ASSERT_EQ(S_OK, graph.Created());
    IBaseFilter* pSource = LoopbackCaptureFilter::CreateWithCapture(
        [](const std::function<void()>&) { return AUDCLNT_E_UNSUPPORTED_FORMAT; }, kTiming);
    ASSERT_NE(nullptr, pSource);
    TestSink* pSink = TestSink::Create(S_OK);
    ASSERT_EQ(S_OK, graph.Add(pSource, L"Source"));
    ASSERT_EQ(S_OK, graph.Add(pSink, L"Sink"));
    IPin* pOut = PinById(pSource, L"Capture");
    ASSERT_NE(nullptr, pOut);
    EXPECT_EQ(S_OK, graph.Connect(pOut, pSink->Pin()));
    pOut->Release();

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        ASSERT_EQ(S_OK, graph.Run());
        EXPECT_TRUE(WaitFor([&] { return pSink->EndOfStreamThreads().size() == 1; }, 10000));
        EXPECT_EQ(AUDCLNT_E_UNSUPPORTED_FORMAT, WaitForEvent(graph.Graph(), EC_ERRORABORT, 5000));
        // Silence while it tried; nothing after the end of the stream.
        const size_t delivered = pSink->Samples().size();
        EXPECT_GT(delivered, 0u);
        Sleep(200);
        EXPECT_EQ(delivered, pSink->Samples().size());
        EXPECT_EQ(1u, pSink->EndOfStreamThreads().size());
        ASSERT_TRUE(SUCCEEDED(graph.Stop()));
        pSink->Clear();
    }
    graph.Close();
    pSink->Release();
    pSource->Release();
}

} // namespace
