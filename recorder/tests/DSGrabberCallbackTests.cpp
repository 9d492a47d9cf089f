#include <gtest/gtest.h>

#include <vector>

#include <strmif.h>

#include "DSGrabberCallback.h"
#include "TraceRecorder.h"

namespace {

TEST(DSGrabberCallback, AnswersForItsTwoInterfacesWithoutCounting)
{
    DSGrabberCallback callback;
    ISampleGrabberCB* self = &callback;
    const struct {
        const IID* iid;
        HRESULT result;
        void* object;
    } cases[] = {
        {&IID_ISampleGrabberCB, S_OK, self},
        {&IID_IUnknown, S_OK, self},
        {&IID_IBaseFilter, E_NOINTERFACE, nullptr},
        {&IID_IMediaSample, E_NOINTERFACE, nullptr},
    };
    for (const auto& c : cases) {
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(self->QueryInterface(*c.iid, &object), c.result);
        EXPECT_EQ(object, c.object);
    }
    EXPECT_EQ(self->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(self->AddRef(), 2u);
        EXPECT_EQ(self->Release(), 1u);
        EXPECT_EQ(self->Release(), 1u);
    }
    EXPECT_EQ(self->SampleCB(0.5, nullptr), S_OK);
}

TEST(DSGrabberCallback, BufferCBAppendsToTheRing)
{
    TraceRecorder trace;
    DSGrabberCallback callback;
    ISampleGrabberCB* grabberSide = &callback;
    std::vector<BYTE> pcm(4096);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<BYTE>(i * 7);

    EXPECT_EQ(grabberSide->BufferCB(1.25, pcm.data(), static_cast<long>(pcm.size())), S_OK);
    EXPECT_EQ(trace.Lines(), std::vector<std::wstring>{TraceRecorder::Line(4096, 195904, 200000, 4096)});

    std::vector<BYTE> out(8192);
    ASSERT_NE(callback.GetQueueBuffer(), nullptr);
    ASSERT_EQ(callback.GetQueueBuffer()->Read(out.data(), static_cast<int>(out.size())), 4096);
    out.resize(4096);
    EXPECT_EQ(out, pcm);
}

TEST(DSGrabberCallback, BufferCBWithNothingToAddLeavesTheRingEmpty)
{
    TraceRecorder trace;
    DSGrabberCallback callback;
    BYTE byte = 1;
    const struct {
        BYTE* buffer;
        long length;
        HRESULT result;
    } cases[] = {
        {nullptr, 100, E_POINTER},
        {nullptr, 0, E_POINTER},
        {&byte, 0, S_OK},
        {&byte, -1, S_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callback.BufferCB(0.0, c.buffer, c.length), c.result);
    BYTE out[16];
    EXPECT_EQ(callback.GetQueueBuffer()->Read(out, sizeof(out)), 0);
    EXPECT_TRUE(trace.Lines().empty());
}

// A paused recording: what the grabber hands over while the callback is not keeping is
// dropped, and what comes once it keeps again follows what came before, with nothing between.
TEST(DSGrabberCallback, BuffersHandedOverWhileNotKeepingAreDropped)
{
    DSGrabberCallback callback;
    const struct {
        bool keeping;
        BYTE value;
    } deliveries[] = {{true, 1}, {false, 2}, {false, 3}, {true, 4}, {true, 5}};
    const int length = 4;
    for (const auto& d : deliveries) {
        callback.SetKeeping(d.keeping);
        std::vector<BYTE> pcm(length, d.value);
        EXPECT_EQ(callback.BufferCB(0.0, pcm.data(), length), S_OK);
    }
    std::vector<BYTE> out(64);
    out.resize(static_cast<size_t>(callback.GetQueueBuffer()->Read(out.data(), static_cast<int>(out.size()))));
    const std::vector<BYTE> kept = {1, 1, 1, 1, 4, 4, 4, 4, 5, 5, 5, 5};
    EXPECT_EQ(out, kept);
}

} // namespace
