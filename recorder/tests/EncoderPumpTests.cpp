// The encoder pump against a capture and an encoder on one virtual clock: the capture writes
// 44.1 kHz 16-bit stereo into the 200,000-byte ring in 10 ms packets as the clock goes on,
// the pump's pause and the encoder's stalls move the clock. So a pause of a Windows timer
// tick and a slow disk are played out exactly, on a machine of any speed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "EncoderPump.h"
#include "QueueBuffer.h"

namespace {

const int kRing = 200000;
const int kBytesPerFrame = 4;
const long long kFramesPerSecond = 44100;
const int kPacketFrames = 441;

// The capture side: frame k carries the number k, so what reaches the encoder shows each
// frame that was dropped or repeated.
class VirtualCapture {
public:
    explicit VirtualCapture(CQueueBuffer& ring) : m_ring(ring) {}

    long long NowMs() const { return m_nowMs; }
    long long FramesDelivered() const { return m_delivered; }

    // The clock moves on; every packet due by then is written.
    void Advance(long long ms)
    {
        m_nowMs += ms;
        const long long due = m_nowMs * kFramesPerSecond / 1000;
        while (due - m_delivered >= kPacketFrames) {
            uint32_t packet[kPacketFrames];
            for (int i = 0; i < kPacketFrames; ++i)
                packet[i] = static_cast<uint32_t>(m_delivered + i);
            m_ring.Write(reinterpret_cast<const BYTE*>(packet), static_cast<int>(sizeof(packet)));
            m_delivered += kPacketFrames;
        }
    }

private:
    CQueueBuffer& m_ring;
    long long m_nowMs = 0;
    long long m_delivered = 0;
};

// The encoder side: keeps the frame numbers it is given.
struct ReceivedFrames {
    std::vector<uint32_t> frames;
    std::vector<DWORD> blockSizes;

    void Take(const WAVEHDR& block)
    {
        blockSizes.push_back(block.dwBytesRecorded);
        const size_t count = block.dwBytesRecorded / kBytesPerFrame;
        const size_t at = frames.size();
        frames.resize(at + count);
        memcpy(&frames[at], block.lpData, count * kBytesPerFrame);
    }
    // The frames lost: those missing between the first and the last delivered.
    long long Missing(long long delivered) const
    {
        long long missing = 0;
        long long expected = 0;
        for (uint32_t frame : frames) {
            if (frame < expected)
                return -1; // repeated or out of order
            missing += frame - expected;
            expected = static_cast<long long>(frame) + 1;
        }
        return missing + (delivered - expected);
    }
};

TEST(EncoderPump, APumpBehindATimerTickCatchesUpAfterSlowDiskStallsAndDropsNothing)
{
    const struct {
        const char* what;
        long long pauseMs;
    } cases[] = {
        {"a pause of about a millisecond, as Sleep(1) under Wine", 1},
        {"a pause of a Windows timer tick", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQueueBuffer ring(kRing);
        VirtualCapture capture(ring);
        ReceivedFrames received;
        // The disk holds the encoder up for a second at 1.0 s and again at 3.0 s of capture:
        // each time 176,400 bytes arrive meanwhile, which the ring holds, once it was emptied
        // after the first.
        std::vector<long long> stallsAtMs = {1000, 3000};
        EncoderPumpSteps steps;
        steps.encode = [&](const WAVEHDR& block) {
            received.Take(block);
            if (!stallsAtMs.empty() && capture.NowMs() >= stallsAtMs.front()) {
                stallsAtMs.erase(stallsAtMs.begin());
                capture.Advance(1000);
            }
            return true;
        };
        steps.stopping = [&] { return capture.NowMs() >= 5000; };
        steps.pause = [&] { capture.Advance(c.pauseMs); };

        EXPECT_TRUE(RunEncoderPump(&ring, steps));
        EXPECT_TRUE(DrainRing(&ring, steps.encode, [] { return false; }));

        EXPECT_TRUE(stallsAtMs.empty());
        ASSERT_EQ(capture.FramesDelivered(), 5000 * kFramesPerSecond / 1000 / kPacketFrames * kPacketFrames);
        EXPECT_EQ(received.Missing(capture.FramesDelivered()), 0) << "frames dropped";
        EXPECT_EQ(received.frames.size(), static_cast<size_t>(capture.FramesDelivered()));
        for (DWORD size : received.blockSizes)
            ASSERT_LE(size, static_cast<DWORD>(kPumpBlockBytes));
    }
}

// A writer held up for ten seconds (a disk spinning up, a network folder, a virus scanner)
// loses nothing: the ring, made as the recorder makes it, holds what comes meanwhile. Held up
// longer than the ring's twelve seconds, the oldest sound is dropped, and the ring says how
// much.
TEST(EncoderPump, AnEncoderHeldUpForTenSecondsLosesNothingAndLongerStallsAreCounted)
{
    const struct {
        const char* what;
        long long stallMs;
        long long droppedFrames;
    } cases[] = {
        {"ten seconds", 10000, 0},
        // 13 s of capture meet 12 s of room (2,116,800 bytes); the stall begins with the ring
        // empty but for the packet that triggered it.
        {"thirteen seconds", 13000, 13000 * kFramesPerSecond / 1000 / kPacketFrames * kPacketFrames - 529200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQueueBuffer ring(kRing);
        VirtualCapture capture(ring);
        ReceivedFrames received;
        bool stalled = false;
        EncoderPumpSteps steps;
        steps.encode = [&](const WAVEHDR& block) {
            received.Take(block);
            if (!stalled && capture.NowMs() >= 1000) {
                stalled = true;
                capture.Advance(c.stallMs);
            }
            return true;
        };
        steps.stopping = [&] { return capture.NowMs() >= 1000 + c.stallMs + 2000; };
        steps.pause = [&] { capture.Advance(1); };

        EXPECT_TRUE(RunEncoderPump(&ring, steps));
        EXPECT_TRUE(DrainRing(&ring, steps.encode, [] { return false; }));
        EXPECT_EQ(received.Missing(capture.FramesDelivered()), c.droppedFrames);
        EXPECT_EQ(ring.DroppedBytes(), c.droppedFrames * kBytesPerFrame);
    }
}

// An encoder slower than real time never sees the ring empty: a Stop still ends the pump at
// once, between two blocks, rather than after a drain that never ends.
TEST(EncoderPump, StopEndsATurnThatCannotEmptyTheRing)
{
    CQueueBuffer ring(kRing);
    VirtualCapture capture(ring);
    capture.Advance(100);
    int blocks = 0;
    EncoderPumpSteps steps;
    // Each block of 23.2 ms of sound takes 30 ms; a pump gone astray fails here instead of
    // running on.
    steps.encode = [&](const WAVEHDR&) {
        capture.Advance(30);
        return ++blocks < 10000;
    };
    steps.stopping = [&] { return capture.NowMs() >= 2000; };
    steps.pause = [&] { capture.Advance(16); };

    EXPECT_TRUE(RunEncoderPump(&ring, steps));
    EXPECT_GE(capture.NowMs(), 2000);
    EXPECT_LT(capture.NowMs(), 2000 + 30 + 16);
}

// The first block the encoder fails on ends the pump; what followed it stays in the ring.
TEST(EncoderPump, AnEncoderFailureEndsThePump)
{
    CQueueBuffer ring(kRing);
    VirtualCapture capture(ring);
    capture.Advance(200);
    int blocks = 0;
    EncoderPumpSteps steps;
    steps.encode = [&](const WAVEHDR&) { return ++blocks < 3; };
    steps.stopping = [] { return false; };
    steps.pause = [&] { capture.Advance(16); };

    EXPECT_FALSE(RunEncoderPump(&ring, steps));
    EXPECT_EQ(blocks, 3);
    static BYTE rest[kRing];
    EXPECT_EQ(ring.Read(rest, kRing), capture.FramesDelivered() * kBytesPerFrame - 3 * kPumpBlockBytes);
}

} // namespace
