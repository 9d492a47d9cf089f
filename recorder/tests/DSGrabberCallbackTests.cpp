#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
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

double Seconds()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

const DWORD kBytesPerSecond = 176400;
const WORD kFrameBytes = 4;
// One capture buffer: 1323 frames.
const size_t kBufferBytes = 5292;

// The bytes of the ring, oldest first.
std::vector<BYTE> Drain(DSGrabberCallback& callback)
{
    std::vector<BYTE> out(DSGrabberCallback::kRingBufferSize);
    out.resize(static_cast<size_t>(callback.GetQueueBuffer()->Read(out.data(), static_cast<int>(out.size()))));
    return out;
}

// Byte n of the delivered stream, whatever the buffer it came in.
BYTE StreamByte(size_t n)
{
    return static_cast<BYTE>(n * 7 + n / 251);
}

void Deliver(DSGrabberCallback& callback, size_t from, size_t count)
{
    std::vector<BYTE> pcm(count);
    for (size_t n = 0; n < count; ++n)
        pcm[n] = StreamByte(from + n);
    ASSERT_EQ(callback.BufferCB(0.0, pcm.data(), static_cast<long>(count)), S_OK);
}

// The ring holds the stream from its first byte up to a moment of the take's clock that lay
// between `earliest` and `latest` seconds after its start, cut at a whole frame.
void ExpectStreamUpTo(const std::vector<BYTE>& kept, double earliest, double latest)
{
    EXPECT_EQ(kept.size() % kFrameBytes, 0u);
    EXPECT_GE(static_cast<double>(kept.size()), earliest * kBytesPerSecond - kFrameBytes);
    EXPECT_LE(static_cast<double>(kept.size()), latest * kBytesPerSecond);
    for (size_t n = 0; n < kept.size(); ++n)
        ASSERT_EQ(kept[n], StreamByte(n)) << "byte " << n;
}

// Stop: what the graph delivers is kept up to the moment of the click by the take's clock,
// and what it delivers later is dropped. A new take's clock keeps everything again.
TEST(DSGrabberCallback, KeepsWhatWasDeliveredUpToTheMomentOfTheStopAndNoMore)
{
    DSGrabberCallback callback;
    const double beforeStart = Seconds();
    callback.StartClock(kBytesPerSecond, kFrameBytes);
    const double afterStart = Seconds();
    Sleep(100);
    const double beforeStop = Seconds();
    // Nothing delivered yet: a wait without time gives up at once.
    EXPECT_FALSE(callback.KeepUntilNow(0));
    const double afterStop = Seconds();

    // Buffers past the moment, whatever it was on a slow machine; within the ring's size.
    const size_t past = static_cast<size_t>((afterStop - beforeStart) * kBytesPerSecond) + 2 * kBufferBytes;
    ASSERT_LT(past, static_cast<size_t>(DSGrabberCallback::kRingBufferSize)) << "the machine stalled";
    for (size_t at = 0; at < past; at += kBufferBytes)
        Deliver(callback, at, kBufferBytes);
    EXPECT_TRUE(callback.KeepUntilNow(0));
    ExpectStreamUpTo(Drain(callback), beforeStop - afterStart, afterStop - beforeStart);

    callback.StartClock(kBytesPerSecond, kFrameBytes);
    Deliver(callback, 0, kBufferBytes);
    EXPECT_EQ(Drain(callback).size(), kBufferBytes);
}

// Stop while the capture is still under way: the wait ends once the graph, delivering a
// tenth of a second behind the clock, has caught up with the moment of the click.
TEST(DSGrabberCallback, StopWaitsUntilTheGraphHasDeliveredUpToItsMoment)
{
    DSGrabberCallback callback;
    const double beforeStart = Seconds();
    callback.StartClock(kBytesPerSecond, kFrameBytes);
    const double afterStart = Seconds();
    const double latency = 0.1;
    std::atomic<bool> ending(false);
    std::atomic<size_t> delivered(0);
    HANDLE underWay = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread graph([&] {
        // Bounded: it ends when told, or after ten seconds by the clock.
        while (!ending && Seconds() - afterStart < 10) {
            const size_t at = delivered;
            if ((Seconds() - afterStart - latency) * kBytesPerSecond >= at + kBufferBytes) {
                // Counted before it is handed over: Stop may return as soon as the callback
                // has it, and what Stop kept must never exceed this count.
                delivered = at + kBufferBytes;
                Deliver(callback, at, kBufferBytes);
                SetEvent(underWay);
            }
            Sleep(1);
        }
    });
    ASSERT_EQ(WaitForSingleObject(underWay, 10000), WAIT_OBJECT_0);
    const double beforeStop = Seconds();
    const bool caughtUp = callback.KeepUntilNow(10000);
    const size_t deliveredThen = delivered;
    const double afterStop = Seconds();
    ending = true;
    graph.join();
    CloseHandle(underWay);

    EXPECT_TRUE(caughtUp);
    const std::vector<BYTE> kept = Drain(callback);
    EXPECT_GE(deliveredThen, kept.size());
    ExpectStreamUpTo(kept, beforeStop - afterStart, afterStop - beforeStart);
}

// A graph that delivers nothing more does not hold Stop past its bound.
TEST(DSGrabberCallback, StopGivesUpOnAGraphThatDeliversNothing)
{
    DSGrabberCallback callback;
    callback.StartClock(kBytesPerSecond, kFrameBytes);
    Deliver(callback, 0, kBufferBytes);
    Sleep(100);
    const double before = Seconds();
    EXPECT_FALSE(callback.KeepUntilNow(200));
    EXPECT_GE(Seconds() - before, 0.15);
    EXPECT_EQ(Drain(callback).size(), kBufferBytes);
}

// Frames numbered in their first bytes, as a stream the graph delivers.
void DeliverFrames(DSGrabberCallback& callback, uint32_t from, uint32_t count)
{
    std::vector<uint32_t> frames(count);
    for (uint32_t n = 0; n < count; ++n)
        frames[n] = from + n;
    ASSERT_EQ(callback.BufferCB(0.0, reinterpret_cast<BYTE*>(frames.data()), static_cast<long>(count * kFrameBytes)),
              S_OK);
}

// The frame of the take's clock at the given seconds after its start.
double FrameAt(double seconds)
{
    return seconds * kBytesPerSecond / kFrameBytes;
}

// A pause, then a resume, then Stop, each click done before the graph has delivered what was
// captured up to it (as a capture under way in its devices does): the ring holds the frames
// captured up to the pause and from the resume to the Stop, each whole, by the take's clock.
TEST(DSGrabberCallback, APauseKeepsWhatWasCapturedBeforeItsClickAndNothingOfThePause)
{
    struct Moment {
        double before;
        double after;
    };
    DSGrabberCallback callback;
    const double start = Seconds();
    callback.StartClock(kBytesPerSecond, kFrameBytes);
    const double started = Seconds();
    const auto click = [&](const std::function<void()>& action) {
        Sleep(100);
        const double before = Seconds();
        action();
        return Moment{before - started, Seconds() - start};
    };
    const Moment pause = click([&] { callback.SetKeeping(false); });
    const Moment resume = click([&] { callback.SetKeeping(true); });
    const Moment stop = click([&] { EXPECT_FALSE(callback.KeepUntilNow(0)); });

    // Everything arrives late, in capture buffers, and beyond the Stop.
    const uint32_t bufferFrames = kBufferBytes / kFrameBytes;
    const uint32_t all = static_cast<uint32_t>(FrameAt(stop.after)) + 2 * bufferFrames;
    ASSERT_LT(all * kFrameBytes, static_cast<uint32_t>(DSGrabberCallback::kRingBufferSize)) << "the machine stalled";
    for (uint32_t at = 0; at < all; at += bufferFrames)
        DeliverFrames(callback, at, bufferFrames);
    EXPECT_TRUE(callback.KeepUntilNow(0));

    const std::vector<BYTE> kept = Drain(callback);
    ASSERT_EQ(kept.size() % kFrameBytes, 0u);
    std::vector<uint32_t> frames(kept.size() / kFrameBytes);
    std::memcpy(frames.data(), kept.data(), kept.size());
    // Two runs of consecutive frames: the first from frame 0.
    size_t join = 1;
    while (join < frames.size() && frames[join] == frames[join - 1] + 1)
        ++join;
    ASSERT_LT(join, frames.size()) << "nothing of the pause was dropped";
    EXPECT_EQ(frames.front(), 0u);
    for (size_t n = join + 1; n < frames.size(); ++n)
        ASSERT_EQ(frames[n], frames[n - 1] + 1) << "frame " << n;
    const double pausedAt = frames[join - 1] + 1;
    const double resumedAt = frames[join];
    const double stoppedAt = frames.back() + 1;
    EXPECT_GE(pausedAt, FrameAt(pause.before) - 1);
    EXPECT_LE(pausedAt, FrameAt(pause.after) + 1);
    EXPECT_GE(resumedAt, FrameAt(resume.before) - 1);
    EXPECT_LE(resumedAt, FrameAt(resume.after) + 1);
    EXPECT_GE(stoppedAt, FrameAt(stop.before) - 1);
    EXPECT_LE(stoppedAt, FrameAt(stop.after) + 1);
}

} // namespace
