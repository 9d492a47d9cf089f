// Delivery from the FIFO on a clock that is not the sound card's: two hours simulated, with
// the capture writing the endpoint's 10 ms packets on a clock up to 100 ppm off and the
// delivery thread waking as it does (whole milliseconds, a little late now and then). Every
// frame is numbered, so a frame cut or a frame of silence inserted shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "PacedReader.h"
#include "PcmFrameFifo.h"

namespace {

const size_t kBufferFrames = 1024;
const size_t kPacketFrames = 441;

// A small fixed pseudo-random sequence in [0, 1), the same every run.
class Jitter {
public:
    double Next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(m_state >> 11) / 9007199254740992.0;
    }

private:
    unsigned long long m_state = 12345;
};

struct DriftRun {
    unsigned long long buffers = 0;
    unsigned long long shortBuffers = 0; // after the first full one
    unsigned long long outOfOrder = 0;   // frames not following the one before
    unsigned long long dropped = 0;
    double largestPaceStep = 0;
    double finalPace = 1;
    size_t leastFill = SIZE_MAX;
    size_t mostFill = 0;
};

DriftRun SimulateDrift(double ppm, double seconds)
{
    double now = 0;
    PcmFrameFifo fifo(PacedReader::FifoFramesFor(kBufferFrames));
    PacedReader reader(&fifo, [&now] { return now; });
    reader.Start(0, kBufferFrames);
    Jitter jitter;
    DriftRun run;

    const double packetSeconds = kPacketFrames / 44100.0 / (1 + ppm * 1e-6);
    unsigned long long packets = 0;
    short nextWritten = 0;
    double nextWrite = packetSeconds; // a packet is taken up to 5 ms after the card made it
    double nextWake = 0;
    ULONGLONG delivered = 0;
    bool started = false;
    short expected = 0;
    std::vector<short> packet(kPacketFrames * 2);
    std::vector<short> buffer(kBufferFrames * 2);
    double pace = 1;
    while (now < seconds) {
        if (nextWrite <= nextWake) {
            now = nextWrite;
            for (size_t i = 0; i < kPacketFrames; ++i) {
                packet[2 * i] = packet[2 * i + 1] = nextWritten;
                nextWritten = static_cast<short>(nextWritten + 1);
            }
            fifo.Write(packet.data(), kPacketFrames);
            ++packets;
            nextWrite = std::max(now, (packets + 1) * packetSeconds + 0.005 * jitter.Next());
            continue;
        }
        now = nextWake;
        const DWORD waitMs = reader.MillisecondsUntilNextBuffer(delivered);
        if (waitMs > 0) {
            nextWake = now + waitMs / 1000.0 + 0.002 * jitter.Next() * jitter.Next();
            continue;
        }
        const size_t fill = fifo.Frames();
        const size_t taken = reader.Fill(buffer.data(), kBufferFrames, delivered);
        delivered += kBufferFrames;
        ++run.buffers;
        if (started) {
            run.leastFill = std::min(run.leastFill, fill);
            run.mostFill = std::max(run.mostFill, fill);
            run.shortBuffers += taken < kBufferFrames;
        }
        for (size_t i = 0; i < taken; ++i) {
            if (started && buffer[2 * i] != expected) {
                ++run.outOfOrder;
            }
            expected = static_cast<short>(buffer[2 * i] + 1);
        }
        started = started || taken == kBufferFrames;
        run.largestPaceStep = std::max(run.largestPaceStep, std::fabs(reader.Pace() - pace));
        pace = reader.Pace();
    }
    run.dropped = fifo.DroppedFrames();
    run.finalPace = reader.Pace();
    return run;
}

TEST(PacedReaderTest, FollowsTheSoundCardsClockWithoutCuttingOrInsertingAudio)
{
    for (double ppm : {-100.0, 0.0, 100.0}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        const DriftRun run = SimulateDrift(ppm, 2 * 3600);
        std::printf("sound card %+5.0f ppm over 2 h: %llu buffers, %llu short, %llu frames cut, pace %+.1f ppm, "
                    "fill %zu to %zu frames, largest pace step %.2f ppm\n",
                    ppm, run.buffers, run.shortBuffers, run.dropped, (run.finalPace - 1) * 1e6, run.leastFill,
                    run.mostFill, run.largestPaceStep * 1e6);
        const double nominalBuffers = 2 * 3600 * 44100.0 / kBufferFrames;
        EXPECT_NEAR(nominalBuffers * (1 + ppm * 1e-6), static_cast<double>(run.buffers), 10.0);
        EXPECT_EQ(0u, run.shortBuffers);
        EXPECT_EQ(0u, run.dropped);
        EXPECT_EQ(0u, run.outOfOrder);
        // Delivery ends up at the card's pace, and never changes it by more than a few ppm at once.
        EXPECT_NEAR(ppm, (run.finalPace - 1) * 1e6, 5.0);
        EXPECT_LT(run.largestPaceStep * 1e6, 5.0);
    }
}

TEST(PacedReaderTest, GathersACushionAtTheStartAndAfterRunningDry)
{
    double now = 0;
    PcmFrameFifo fifo(PacedReader::FifoFramesFor(kBufferFrames));
    PacedReader reader(&fifo, [&now] { return now; });
    reader.Start(0, kBufferFrames);
    std::vector<short> buffer(kBufferFrames * 2, 7);
    // Not yet a buffer and its cushion: silence, and the FIFO keeps what it has.
    const std::vector<short> some(1500 * 2, 1);
    fifo.Write(some.data(), 1500);
    EXPECT_EQ(0u, reader.Fill(buffer.data(), kBufferFrames, 0));
    EXPECT_EQ(std::vector<short>(kBufferFrames * 2, 0), buffer);
    EXPECT_EQ(1500u, fifo.Frames());
    // A buffer and the cushion: the FIFO's frames from then on, even below the cushion.
    fifo.Write(some.data(), 600);
    EXPECT_EQ(kBufferFrames, reader.Fill(buffer.data(), kBufferFrames, kBufferFrames));
    EXPECT_EQ(std::vector<short>(kBufferFrames * 2, 1), buffer);
    EXPECT_EQ(kBufferFrames, reader.Fill(buffer.data(), kBufferFrames, 2 * kBufferFrames));
    // Running dry: what is there, then silence until the cushion is back.
    EXPECT_EQ(52u, reader.Fill(buffer.data(), kBufferFrames, 3 * kBufferFrames));
    EXPECT_EQ(0, buffer[2 * 52]);
    fifo.Write(some.data(), 1500);
    EXPECT_EQ(0u, reader.Fill(buffer.data(), kBufferFrames, 4 * kBufferFrames));
}

TEST(PacedReaderTest, BuffersFallDueInRealTimeFromTheStart)
{
    double now = 100;
    PcmFrameFifo fifo(PacedReader::FifoFramesFor(kBufferFrames));
    PacedReader reader(&fifo, [&now] { return now; });
    reader.Start(5 * kBufferFrames, kBufferFrames);
    // The buffer after frame 5 * 1024 is due 1024 / 44100 s (23.2 ms) after the start.
    EXPECT_EQ(24u, reader.MillisecondsUntilNextBuffer(5 * kBufferFrames));
    now += 0.0232;
    EXPECT_EQ(1u, reader.MillisecondsUntilNextBuffer(5 * kBufferFrames));
    now += 0.0001;
    EXPECT_EQ(0u, reader.MillisecondsUntilNextBuffer(5 * kBufferFrames));
    EXPECT_EQ(0u, reader.MillisecondsUntilNextBuffer(4 * kBufferFrames));
    EXPECT_EQ(47u, reader.MillisecondsUntilNextBuffer(7 * kBufferFrames));
}

} // namespace
