#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <windows.h>

#include <psapi.h>
#include <strmif.h>

#include "DSGrabberCallback.h"
#include "SimulatedCaptureDevice.h"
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

const DWORD kBytesPerSecond = 176400;
const WORD kFrameBytes = 4;
// One capture buffer: 1323 frames.
const double kBufferSeconds = kDeviceBufferFrames / static_cast<double>(kDeviceRate);

// The take's clock of a test: seconds set by the test, read by the callback.
class ScriptedClock {
public:
    DSGrabberCallback::Clock Function()
    {
        return [this] {
            ++m_reads;
            return m_now.load();
        };
    }
    void Set(double seconds) { m_now = seconds; }
    double Now() const { return m_now; }
    int Reads() const { return m_reads; }

private:
    std::atomic<double> m_now{0};
    std::atomic<int> m_reads{0};
};

// The frames of the ring, oldest first, as the pump takes them; a frame's label says when it
// was captured, 0 is silence.
void DrainFrames(DSGrabberCallback& callback, std::vector<uint32_t>& out)
{
    std::vector<BYTE> bytes(DSGrabberCallback::kRingBufferSize);
    const int count = callback.GetQueueBuffer()->Read(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(count % kFrameBytes, 0);
    const size_t before = out.size();
    out.resize(before + static_cast<size_t>(count) / kFrameBytes);
    std::memcpy(out.data() + before, bytes.data(), static_cast<size_t>(count));
}

void Deliver(DSGrabberCallback& callback, const DeviceBuffer& buffer)
{
    std::vector<uint32_t> frames = buffer.frames;
    ASSERT_EQ(callback.BufferCB(0.0, reinterpret_cast<BYTE*>(frames.data()),
                                static_cast<long>(frames.size() * kFrameBytes)),
              S_OK);
}

// A take recorded from a simulated device: Record at 0, Pause at 1.0 s, Record again at
// 1.5 s, Stop at 2.5 s; the ideal take is [0, 1.0) and [1.5, 2.5) of the take's clock, 2 s.
struct Take {
    std::vector<uint32_t> frames;
    bool caughtUp = false;
};

Take RecordTake(const DeviceBehaviour& device)
{
    ScriptedClock clock;
    DSGrabberCallback callback(clock.Function());
    callback.StartClock(kBytesPerSecond, kFrameBytes);
    const struct {
        double at;
        bool keeping;
    } clicks[] = {{1.0, false}, {1.5, true}};
    const double stopAt = 2.5;
    Take take;
    size_t click = 0;
    bool stopped = false;
    for (const DeviceBuffer& buffer : SimulateDevice(device, 3.0)) {
        for (; click < 2 && clicks[click].at <= buffer.arrival; ++click) {
            clock.Set(clicks[click].at);
            callback.SetKeeping(clicks[click].keeping);
        }
        if (!stopped && buffer.arrival >= stopAt) {
            // Stop comes while what was captured before it is still on its way: the rest of
            // it is delivered while Stop waits.
            stopped = true;
            clock.Set(stopAt);
            const int readsBefore = clock.Reads();
            std::thread stop([&] { take.caughtUp = callback.KeepUntilNow(5000); });
            // The click's moment is when Stop reads the clock: it stands until then.
            for (int waited = 0; clock.Reads() == readsBefore && waited < 5000; ++waited)
                Sleep(1);
            std::vector<DeviceBuffer> rest;
            for (const DeviceBuffer& later : SimulateDevice(device, 3.0))
                if (later.arrival >= stopAt && later.arrival < stopAt + 0.2)
                    rest.push_back(later);
            for (const DeviceBuffer& later : rest) {
                Sleep(2);
                clock.Set(later.arrival);
                Deliver(callback, later);
                DrainFrames(callback, take.frames);
            }
            stop.join();
            DrainFrames(callback, take.frames);
            break;
        }
        clock.Set(buffer.arrival);
        Deliver(callback, buffer);
        DrainFrames(callback, take.frames);
    }
    return take;
}

// Every frame of the take lies where it belongs on the take's clock, and its silence where
// the device delivered nothing, within one capture buffer; but the buffer a device was filling
// when it stalled holds frames from both sides of the stall, and those after it lie before it.
TEST(DSGrabberCallback, ATakeFromAFalteringDeviceKeepsItsPlaceInTime)
{
    const double tolerance = kBufferSeconds;
    DeviceBehaviour late;
    late.start = 0.080;
    DeviceBehaviour heldAtFirst;
    heldAtFirst.gap = DeviceBehaviour::kHeldUp;
    heldAtFirst.gapUntil = 0.100;
    DeviceBehaviour lost;
    lost.gap = DeviceBehaviour::kLoss;
    lost.gapFrom = 0.5;
    lost.gapUntil = 0.7;
    DeviceBehaviour stalled;
    stalled.gap = DeviceBehaviour::kStall;
    stalled.gapFrom = 0.3;
    stalled.gapUntil = 2.3;
    DeviceBehaviour fast;
    fast.pace = 1.005;
    DeviceBehaviour slow;
    slow.pace = 0.995;
    const struct {
        const char* name;
        DeviceBehaviour device;
        // Where the device delivered nothing, on the take's clock.
        double silentFrom;
        double silentUntil;
        long straddling;
    } cases[] = {
        {"on time", DeviceBehaviour(), 0, 0, 0},
        {"started 80 ms late", late, 0, 0.080, 0},
        // Its first two buffers, held up, cannot be told from a device that started late.
        {"first buffers held up 50 ms", heldAtFirst, 0, 0.050, 2 * kDeviceBufferFrames},
        {"200 ms lost at 0.5 s", lost, 0.5, 0.7, 0},
        {"stalled 2 s at 0.3 s", stalled, 0.3, 2.3, kDeviceBufferFrames},
        {"0.5 % fast", fast, 0, 0, 0},
        {"0.5 % slow", slow, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Take take = RecordTake(c.device);
        EXPECT_TRUE(take.caughtUp || (c.silentFrom < 2.5 && c.silentUntil > 2.5));
        const double length = take.frames.size() / static_cast<double>(kDeviceRate);
        EXPECT_NEAR(length, 2.0, tolerance);
        long misplaced = 0;
        double worst = 0;
        for (size_t n = 0; n < take.frames.size(); ++n) {
            const double inFile = n / static_cast<double>(kDeviceRate);
            const double onClock = inFile < 1.0 ? inFile : inFile + 0.5;
            if (take.frames[n] != 0) {
                const double off = std::fabs(CapturedAt(take.frames[n]) - onClock);
                worst = std::max(worst, off);
                misplaced += off > tolerance;
            } else {
                misplaced += onClock < c.silentFrom - tolerance || onClock > c.silentUntil + tolerance;
            }
        }
        EXPECT_LE(misplaced, c.straddling) << "worst sound " << 1000 * worst << " ms off its place";
    }
}

// Stop on a device that has stalled waits no longer than a few buffers' time: the take lasts
// up to the click, silence after the last delivery.
TEST(DSGrabberCallback, StopOnAStalledDeviceFillsTheRestWithSilenceAtOnce)
{
    ScriptedClock clock;
    DSGrabberCallback callback(clock.Function());
    callback.StartClock(kBytesPerSecond, kFrameBytes);
    DeviceBehaviour device;
    device.gap = DeviceBehaviour::kStall;
    device.gapFrom = 0.5;
    device.gapUntil = 10;
    std::vector<uint32_t> frames;
    for (const DeviceBuffer& buffer : SimulateDevice(device, 1.0)) {
        clock.Set(buffer.arrival);
        Deliver(callback, buffer);
    }
    clock.Set(1.0);
    const DWORD before = GetTickCount();
    EXPECT_FALSE(callback.KeepUntilNow(1000));
    EXPECT_LT(GetTickCount() - before, 500u);
    DrainFrames(callback, frames);
    ASSERT_NEAR(frames.size() / static_cast<double>(kDeviceRate), 1.0, 1.0 / kDeviceRate);
    for (size_t n = 0; n < frames.size(); ++n) {
        const double inFile = n / static_cast<double>(kDeviceRate);
        if (inFile < 0.5 - kBufferSeconds) {
            ASSERT_NEAR(CapturedAt(frames[n]), inFile, kBufferSeconds) << "frame " << n;
        } else if (inFile >= 0.5 + kBufferSeconds) {
            ASSERT_EQ(frames[n], 0u) << "frame " << n;
        }
    }
    // Nothing after the Stop is kept.
    clock.Set(1.2);
    Deliver(callback, SimulateDevice(DeviceBehaviour(), 1.2).back());
    DrainFrames(callback, frames);
    EXPECT_NEAR(frames.size() / static_cast<double>(kDeviceRate), 1.0, 1.0 / kDeviceRate);
}

// A device that has not caught up with the click when Stop's bound runs out does not hold
// Stop longer; the take still lasts up to the click.
TEST(DSGrabberCallback, StopGivesUpAtItsBound)
{
    ScriptedClock clock;
    DSGrabberCallback callback(clock.Function());
    callback.StartClock(kBytesPerSecond, kFrameBytes);
    const std::vector<DeviceBuffer> buffers = SimulateDevice(DeviceBehaviour(), 0.5);
    for (const DeviceBuffer& buffer : buffers) {
        clock.Set(buffer.arrival);
        Deliver(callback, buffer);
    }
    // A buffer has just arrived, so the device has not stalled; the take's clock stands still
    // while Stop waits, so nothing more comes.
    clock.Set(1.0);
    Deliver(callback, buffers.back());
    const DWORD before = GetTickCount();
    EXPECT_FALSE(callback.KeepUntilNow(100));
    const DWORD waited = GetTickCount() - before;
    EXPECT_GE(waited, 90u);
    EXPECT_LT(waited, 1000u);
    std::vector<uint32_t> frames;
    DrainFrames(callback, frames);
    EXPECT_NEAR(frames.size() / static_cast<double>(kDeviceRate), 1.0, 1.0 / kDeviceRate);
}

} // namespace

namespace {

// A take in which the device delivered no sound that the take keeps gives the ring nothing,
// not silence of the take's length: the file at the take's path is then left as it was.
TEST(DSGrabberCallback, ATakeWithoutKeptSoundGivesTheRingNothing)
{
    const struct {
        const char* name;
        // When the device's one buffer arrives on the take's clock; below 0, never.
        double deliveredAt;
        // The take pauses from 0.2 s to 0.8 s.
        bool paused;
    } cases[] = {
        {"nothing delivered", -1, false},
        {"delivered only after the Stop click", 1.3, false},
        {"delivered only during the pause", 0.6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClock clock;
        DSGrabberCallback callback(clock.Function());
        callback.StartClock(kBytesPerSecond, kFrameBytes);
        const std::vector<DeviceBuffer> buffers = SimulateDevice(DeviceBehaviour(), 1.5);
        const DeviceBuffer* deliveredAfterStop = nullptr;
        for (const DeviceBuffer& buffer : buffers) {
            if (c.deliveredAt < 0 || buffer.arrival < c.deliveredAt)
                continue;
            if (c.paused) {
                clock.Set(0.2);
                callback.SetKeeping(false);
            }
            if (c.deliveredAt < 1.0) {
                clock.Set(buffer.arrival);
                Deliver(callback, buffer);
            } else {
                deliveredAfterStop = &buffer;
            }
            break;
        }
        clock.Set(1.0);
        callback.KeepUntilNow(200);
        if (deliveredAfterStop) {
            clock.Set(deliveredAfterStop->arrival);
            Deliver(callback, *deliveredAfterStop);
        }
        std::vector<uint32_t> frames;
        DrainFrames(callback, frames);
        EXPECT_EQ(frames.size(), 0u);
    }
}

// Silence before the device's first sound still stands in the take, before that sound.
TEST(DSGrabberCallback, SilenceBeforeTheFirstSoundIsKeptOnceSoundComes)
{
    ScriptedClock clock;
    DSGrabberCallback callback(clock.Function());
    callback.StartClock(kBytesPerSecond, kFrameBytes);
    DeviceBehaviour late;
    late.start = 0.300;
    for (const DeviceBuffer& buffer : SimulateDevice(late, 1.0)) {
        clock.Set(buffer.arrival);
        Deliver(callback, buffer);
    }
    clock.Set(1.0);
    callback.KeepUntilNow(200);
    std::vector<uint32_t> frames;
    DrainFrames(callback, frames);
    ASSERT_NEAR(frames.size() / static_cast<double>(kDeviceRate), 1.0, kBufferSeconds);
    const auto firstSound = std::find_if(frames.begin(), frames.end(), [](uint32_t f) { return f != 0; });
    ASSERT_NE(firstSound, frames.end());
    EXPECT_NEAR((firstSound - frames.begin()) / static_cast<double>(kDeviceRate), 0.300, kBufferSeconds);
}

} // namespace

namespace {

size_t CommittedBytes()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PagefileUsage;
}

// A device that stalled for ten minutes goes on: the take holds ten minutes of silence there
// (106 MB of PCM), which goes to the ring by parts, and is never all held in memory at once:
// an hour's would not fit a 32-bit process. The same silence is laid at a Stop in a stall.
TEST(DSGrabberCallback, ALongStallIsNotHeldInMemoryAsItsSilence)
{
    ScriptedClock clock;
    DSGrabberCallback callback(clock.Function());
    callback.StartClock(kBytesPerSecond, kFrameBytes);
    const std::vector<DeviceBuffer> buffers = SimulateDevice(DeviceBehaviour(), 1.0);
    for (const DeviceBuffer& buffer : buffers) {
        clock.Set(buffer.arrival);
        Deliver(callback, buffer);
    }
    std::vector<uint32_t> frames;
    DrainFrames(callback, frames);
    const size_t before = CommittedBytes();
    // The second buffer after the stall shows it.
    for (const double arrival : {600.0, 600.0 + kBufferSeconds}) {
        DeviceBuffer later = buffers.back();
        later.arrival = arrival;
        clock.Set(arrival);
        Deliver(callback, later);
    }
    const size_t after = CommittedBytes();
    EXPECT_LT(after > before ? after - before : 0, size_t(16) << 20) << "MB held: " << (after - before) / 1e6;
}

} // namespace
