// Delivery from the FIFO on a clock that is not the sound card's, simulated on a scripted
// clock: the capture writes the endpoint's 10 ms packets onto the timeline, each taken a
// little late now and then, on a clock up to 500 ppm off, and the delivery thread wakes as it
// does (whole milliseconds, a little late now and then). Every frame carries its number on the
// card's clock from 1, low half left, high half right, so a frame cut, a frame of silence
// inserted or a shift against the start shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "CaptureTestSupport.h"
#include "PacedReader.h"
#include "PacketTimeline.h"
#include "PcmFrameFifo.h"

namespace {

const size_t kBufferFrames = 1024;
const size_t kPacketFrames = 441;

struct Scenario {
    double ppm = 0;                // the sound card's clock against the delivery clock
    double seconds = 60;
    size_t bufferFrames = kBufferFrames;
    double packetLateness = 0.005; // a packet is taken up to this long after the card made it
    // The endpoint gives nothing at all for gapSeconds from gapFrom on.
    double gapFrom = 0;
    double gapSeconds = 0;
    // The capture thread takes no packet, or the delivery thread does not wake, for
    // heldSeconds from heldFrom on (a busy machine): the packets made meanwhile are taken
    // at once when it goes on.
    double captureHeldFrom = 0;
    double captureHeldSeconds = 0;
    double deliveryHeldFrom = 0;
    double deliveryHeldSeconds = 0;
};

// A moment that falls in [from, from + seconds) moves to its end.
double AfterHold(double moment, double from, double seconds)
{
    return moment >= from && moment < from + seconds ? from + seconds : moment;
}

struct DeliveryRun {
    unsigned long long buffers = 0;
    unsigned long long shortBuffers = 0;  // from the first buffer that carries a frame
    unsigned long long silentLeaders = 0; // buffers before it
    unsigned long long framesCarried = 0;
    // Where a frame was delivered against its number: 0 when the first frame captured leads
    // the stream and none is cut or inserted after it.
    long long leastLag = INT64_MAX;
    long long mostLag = INT64_MIN;
    unsigned long long dropped = 0;
    double largestPaceStep = 0;
    double finalPace = 1;
    // The pace by buffer over the last ten minutes: with fill read at whole buffers the pace
    // wanders some ppm about the card's from one moment to the next.
    double lateMeanPace = 1;
    size_t leastFill = SIZE_MAX; // once full buffers flow
    size_t mostFill = 0;
};

unsigned long long FrameNumber(const short* frame)
{
    return static_cast<unsigned short>(frame[0]) | static_cast<unsigned long long>(static_cast<unsigned short>(frame[1])) << 16;
}

DeliveryRun Simulate(const Scenario& scenario)
{
    double now = 0;
    PcmFrameFifo fifo(PacedReader::FifoFramesFor(scenario.bufferFrames));
    PacedReader reader(&fifo, [&now] { return now; });
    PacketTimeline timeline(&fifo);
    timeline.Restart(now);
    timeline.NewStream(44100, now);
    reader.Start(0, scenario.bufferFrames);
    Jitter jitter(12345);
    DeliveryRun run;

    const double packetSeconds = kPacketFrames / 44100.0 / (1 + scenario.ppm * 1e-6);
    unsigned long long packets = 0;
    const auto captureTakes = [&scenario](double moment) {
        return AfterHold(moment, scenario.captureHeldFrom, scenario.captureHeldSeconds);
    };
    const auto deliveryWakes = [&scenario](double moment) {
        return AfterHold(moment, scenario.deliveryHeldFrom, scenario.deliveryHeldSeconds);
    };
    double nextWrite = captureTakes(packetSeconds + scenario.packetLateness * jitter.Next());
    double nextWake = 0;
    ULONGLONG delivered = 0;
    std::vector<short> packet(kPacketFrames * 2);
    std::vector<short> buffer(scenario.bufferFrames * 2);
    double pace = 1;
    const double lateFrom = scenario.seconds - 600;
    double latePaceSum = 0;
    unsigned long long lateBuffers = 0;
    while (now < scenario.seconds) {
        if (nextWrite <= nextWake) {
            now = nextWrite;
            ++packets;
            nextWrite = captureTakes(
                std::max(now, (packets + 1) * packetSeconds + scenario.packetLateness * jitter.Next()));
            // Packets the card made while the endpoint gave nothing are never seen; the
            // device position counts them.
            const double made = packets * packetSeconds;
            if (made >= scenario.gapFrom && made < scenario.gapFrom + scenario.gapSeconds) {
                continue;
            }
            CapturedPacket captured;
            captured.frames = kPacketFrames;
            captured.devicePosition = (packets - 1) * kPacketFrames;
            captured.seconds = made - packetSeconds;
            for (size_t i = 0; i < kPacketFrames; ++i) {
                const unsigned long long number = captured.devicePosition + i + 1;
                packet[2 * i] = static_cast<short>(number & 0xFFFF);
                packet[2 * i + 1] = static_cast<short>(number >> 16 & 0xFFFF);
            }
            timeline.Write(captured, packet.data(), kPacketFrames);
            continue;
        }
        now = nextWake;
        const DWORD waitMs = reader.MillisecondsUntilNextBuffer(delivered);
        if (waitMs > 0) {
            nextWake = deliveryWakes(now + waitMs / 1000.0 + 0.002 * jitter.Next() * jitter.Next());
            continue;
        }
        const size_t fill = fifo.Frames();
        const size_t taken = reader.Fill(buffer.data(), scenario.bufferFrames, delivered);
        ++run.buffers;
        if (run.framesCarried > 0) {
            run.shortBuffers += taken < scenario.bufferFrames;
        } else {
            run.silentLeaders += taken == 0;
            run.shortBuffers += taken > 0 && taken < scenario.bufferFrames;
        }
        if (run.framesCarried > 0 && taken == scenario.bufferFrames) {
            run.leastFill = std::min(run.leastFill, fill);
            run.mostFill = std::max(run.mostFill, fill);
        }
        for (size_t i = 0; i < taken; ++i) {
            // Silence the timeline put in for a gap is no frame of the card's.
            const unsigned long long number = FrameNumber(&buffer[2 * i]);
            if (number == 0) {
                continue;
            }
            const long long lag = static_cast<long long>(delivered + i) - static_cast<long long>(number - 1);
            run.leastLag = std::min(run.leastLag, lag);
            run.mostLag = std::max(run.mostLag, lag);
        }
        run.framesCarried += taken;
        delivered += scenario.bufferFrames;
        nextWake = deliveryWakes(now);
        run.largestPaceStep = std::max(run.largestPaceStep, std::fabs(reader.Pace() - pace));
        pace = reader.Pace();
        if (now >= lateFrom) {
            latePaceSum += pace;
            ++lateBuffers;
        }
    }
    run.dropped = fifo.DroppedFrames();
    run.finalPace = reader.Pace();
    run.lateMeanPace = lateBuffers ? latePaceSum / lateBuffers : run.finalPace;
    return run;
}

TEST(PacedReaderTest, TheFirstFrameCapturedLeadsTheStreamAtEveryBufferSizeAndJitter)
{
    for (size_t bufferFrames : {441u, 1024u, 1323u, 4410u, 44100u}) {
        for (double lateness : {0.0, 0.005, 0.012}) {
            SCOPED_TRACE(testing::Message() << bufferFrames << " frames a buffer, packets up to " << lateness * 1000
                                            << " ms late");
            Scenario scenario;
            scenario.bufferFrames = bufferFrames;
            scenario.packetLateness = lateness;
            const DeliveryRun run = Simulate(scenario);
            std::printf("%5zu frames a buffer, packets up to %2.0f ms late, 60 s: %llu silent buffers first, lag %lld to "
                        "%lld frames, %llu short buffers, %llu frames cut\n",
                        bufferFrames, lateness * 1000, run.silentLeaders, run.leastLag, run.mostLag, run.shortBuffers,
                        run.dropped);
            EXPECT_EQ(0u, run.silentLeaders);
            EXPECT_EQ(0, run.leastLag);
            EXPECT_EQ(0, run.mostLag);
            EXPECT_EQ(0u, run.shortBuffers);
            EXPECT_EQ(0u, run.dropped);
            // Delivery keeps real time but for the cushion it held back at the start.
            const double nominalBuffers = 60 * 44100.0 / bufferFrames;
            EXPECT_LE(static_cast<double>(run.buffers), nominalBuffers + 1);
            EXPECT_GE(static_cast<double>(run.buffers),
                      nominalBuffers - 1 - (PacedReader::kCushionFrames + 0.03 * 44100) / bufferFrames);
        }
    }
}

TEST(PacedReaderTest, ACaptureOrDeliveryHeldUpOnABusyMachineCutsNothingAndInsertsNothing)
{
    // What the endpoint captured while a thread was held up is all there, only late: the
    // stream carries it in place, with no silence standing for it and nothing cut to catch up.
    struct Case {
        const char* name;
        double captureHeld;
        double deliveryHeld;
    };
    const Case cases[] = {
        {"capture held 0.1 s", 0.1, 0},
        {"capture held 0.25 s", 0.25, 0},
        {"delivery held 0.1 s", 0, 0.1},
        {"delivery held 0.25 s", 0, 0.25},
        {"delivery held 0.6 s", 0, 0.6},
        {"both held 0.25 s", 0.25, 0.25},
    };
    for (const Case& c : cases) {
        for (size_t bufferFrames : {1024u, 1323u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << bufferFrames << " frames a buffer");
            Scenario scenario;
            scenario.seconds = 5;
            scenario.bufferFrames = bufferFrames;
            scenario.captureHeldFrom = scenario.deliveryHeldFrom = 1.5;
            scenario.captureHeldSeconds = c.captureHeld;
            scenario.deliveryHeldSeconds = c.deliveryHeld;
            const DeliveryRun run = Simulate(scenario);
            std::printf("%-20s %5zu frames a buffer: lag %lld to %lld frames, %llu short buffers, %llu frames cut\n", c.name,
                        bufferFrames, run.leastLag, run.mostLag, run.shortBuffers, run.dropped);
            EXPECT_EQ(0u, run.silentLeaders);
            EXPECT_EQ(0, run.leastLag);
            EXPECT_EQ(0, run.mostLag);
            EXPECT_EQ(0u, run.shortBuffers);
            EXPECT_EQ(0u, run.dropped);
        }
    }
}

TEST(PacedReaderTest, AnOutputThatGivesNothingIsSilenceInRealTime)
{
    // Nothing for the first two seconds: the first buffer is held no longer than the bound,
    // and then silence keeps real time until the sound comes, which lands at its time.
    Scenario scenario;
    scenario.seconds = 10;
    scenario.gapSeconds = 2;
    const DeliveryRun run = Simulate(scenario);
    const double nominalBuffers = 10 * 44100.0 / kBufferFrames;
    std::printf("nothing for 2 s: %llu silent buffers first, %llu buffers in 10 s (real time %.1f), lag %lld to %lld\n",
                run.silentLeaders, run.buffers, nominalBuffers, run.leastLag, run.mostLag);
    EXPECT_NEAR(nominalBuffers, static_cast<double>(run.buffers), 2.0);
    EXPECT_NEAR(2 * 44100.0 / kBufferFrames, static_cast<double>(run.silentLeaders), 3.0);
    // The buffer where the sound begins may start with silence; none after it.
    EXPECT_LE(run.shortBuffers, 1u);
    EXPECT_EQ(0u, run.dropped);
    // Every frame at its number on the card's clock, within a packet (the silence given
    // before the sound came went out a buffer at a time): none cut, inserted or moved.
    EXPECT_EQ(run.leastLag, run.mostLag);
    EXPECT_LE(std::llabs(run.leastLag), static_cast<long long>(kPacketFrames));
}

TEST(PacedReaderTest, KeepsThePaceItFoundAfterRunningDry)
{
    // A card 300 ppm fast whose endpoint gives nothing for half a second after ten minutes,
    // longer than a late buffer waits for its frames: silence fills the gap, and delivery
    // goes on at the card's pace.
    Scenario scenario;
    scenario.ppm = 300;
    scenario.seconds = 1800;
    scenario.gapFrom = 600;
    scenario.gapSeconds = 0.5;
    const DeliveryRun run = Simulate(scenario);
    std::printf("300 ppm, 0.5 s gap: %llu short buffers, pace %+.1f ppm, largest pace step %.2f ppm\n",
                run.shortBuffers, (run.finalPace - 1) * 1e6, run.largestPaceStep * 1e6);
    EXPECT_GT(run.shortBuffers, 0u);
    // The gap's own buffers are silence, no more.
    EXPECT_LE(static_cast<double>(run.shortBuffers), 0.5 * 44100 / kBufferFrames + 2);
    EXPECT_EQ(run.leastLag, run.mostLag);
    EXPECT_EQ(0u, run.dropped);
    EXPECT_NEAR(300, (run.finalPace - 1) * 1e6, 10.0);
    // The fill falling through the gap moves the pace a few ppm; nothing drops it back.
    EXPECT_LT(run.largestPaceStep * 1e6, 10.0);
}

TEST(PacedReaderTest, FollowsTheSoundCardsClockWithoutCuttingOrInsertingAudio)
{
    for (double ppm : {-500.0, -100.0, 0.0, 100.0, 500.0}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        Scenario scenario;
        scenario.ppm = ppm;
        scenario.seconds = 2 * 3600;
        const DeliveryRun run = Simulate(scenario);
        std::printf("sound card %+5.0f ppm over 2 h: %llu buffers, %llu short, %llu frames cut, pace %+.1f ppm "
                    "(last 10 min %+.1f ppm), fill %zu to %zu frames, largest pace step %.2f ppm\n",
                    ppm, run.buffers, run.shortBuffers, run.dropped, (run.finalPace - 1) * 1e6,
                    (run.lateMeanPace - 1) * 1e6, run.leastFill, run.mostFill, run.largestPaceStep * 1e6);
        const double nominalBuffers = 2 * 3600 * 44100.0 / kBufferFrames;
        EXPECT_NEAR(nominalBuffers * (1 + ppm * 1e-6), static_cast<double>(run.buffers), 10.0);
        EXPECT_EQ(0u, run.shortBuffers);
        EXPECT_EQ(0u, run.dropped);
        EXPECT_EQ(run.leastLag, run.mostLag);
        // Delivery ends up at the card's pace, wandering a few ppm about it with the fill's
        // jitter, and never changes it by more than a few ppm at once.
        EXPECT_NEAR(ppm, (run.finalPace - 1) * 1e6, 8.0);
        EXPECT_LT(run.largestPaceStep * 1e6, 5.0);
    }
}

TEST(PacedReaderTest, HoldsTheFirstBufferWhileItsCushionGathersAndFillsGapsWithSilence)
{
    double now = 0;
    PcmFrameFifo fifo(PacedReader::FifoFramesFor(kBufferFrames));
    PacedReader reader(&fifo, [&now] { return now; });
    reader.Start(0, kBufferFrames);
    std::vector<short> buffer(kBufferFrames * 2, 7);
    // Due after 1024 / 44100 s (23.2 ms), but not yet a buffer and its cushion: held, and
    // looked at again within a few milliseconds.
    const std::vector<short> some(1500 * 2, 1);
    fifo.Write(some.data(), 1500);
    EXPECT_EQ(24u, reader.MillisecondsUntilNextBuffer(0));
    now = 0.030;
    const DWORD retry = reader.MillisecondsUntilNextBuffer(0);
    EXPECT_GT(retry, 0u);
    EXPECT_LE(retry, 5u);
    // A buffer and the cushion: it goes at once, from the FIFO, and the next one a buffer's
    // time later.
    fifo.Write(some.data(), 600);
    EXPECT_EQ(0u, reader.MillisecondsUntilNextBuffer(0));
    EXPECT_EQ(kBufferFrames, reader.Fill(buffer.data(), kBufferFrames, 0));
    EXPECT_EQ(std::vector<short>(kBufferFrames * 2, 1), buffer);
    EXPECT_EQ(24u, reader.MillisecondsUntilNextBuffer(kBufferFrames));
    // From then on the FIFO's frames, even below the cushion.
    now += 0.0233;
    EXPECT_EQ(0u, reader.MillisecondsUntilNextBuffer(kBufferFrames));
    EXPECT_EQ(kBufferFrames, reader.Fill(buffer.data(), kBufferFrames, kBufferFrames));
    // Running dry: what is there, then silence; the 972 frames it stood for are dropped when
    // they come, and the ones after them go out next.
    EXPECT_EQ(52u, reader.Fill(buffer.data(), kBufferFrames, 2 * kBufferFrames));
    EXPECT_EQ(0, buffer[2 * 52]);
    EXPECT_EQ(0, buffer[2 * kBufferFrames - 1]);
    fifo.Write(some.data(), 1500);
    EXPECT_EQ(528u, fifo.Frames());
    EXPECT_EQ(972u, fifo.OverdueFrames());
    now += 1;
    EXPECT_EQ(0u, reader.MillisecondsUntilNextBuffer(3 * kBufferFrames));
    EXPECT_EQ(528u, reader.Fill(buffer.data(), kBufferFrames, 3 * kBufferFrames));
    EXPECT_EQ(1, buffer[2 * 527]);
    EXPECT_EQ(0, buffer[2 * 528]);
}

TEST(PacedReaderTest, HoldsTheFirstBufferNoLongerThanTheBound)
{
    struct Case {
        const char* name;
        size_t framesCome; // before the buffer falls due
        double bound;
    };
    const Case cases[] = {
        {"nothing comes", 0, PacedReader::kLongestWaitForSoundSeconds},
        {"less than the cushion comes", 1500, PacedReader::kLongestHoldSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double now = 0;
        PcmFrameFifo fifo(PacedReader::FifoFramesFor(kBufferFrames));
        PacedReader reader(&fifo, [&now] { return now; });
        reader.Start(0, kBufferFrames);
        const std::vector<short> some(c.framesCome * 2, 1);
        fifo.Write(some.data(), c.framesCome);
        const double due = 1024 / 44100.0;
        now = due + c.bound - 0.001;
        EXPECT_GT(reader.MillisecondsUntilNextBuffer(0), 0u);
        now = due + c.bound + 0.0001;
        EXPECT_EQ(0u, reader.MillisecondsUntilNextBuffer(0));
        // The buffer goes with what is there: nothing held back that came.
        std::vector<short> buffer(kBufferFrames * 2, 7);
        const size_t taken = std::min(c.framesCome, kBufferFrames);
        EXPECT_EQ(taken, reader.Fill(buffer.data(), kBufferFrames, 0));
        EXPECT_EQ(std::vector<short>(taken * 2, 1), std::vector<short>(buffer.begin(), buffer.begin() + taken * 2));
        EXPECT_EQ(std::vector<short>((kBufferFrames - taken) * 2, 0), std::vector<short>(buffer.begin() + taken * 2, buffer.end()));
        // The clock still counts from the start: the buffers the hold cost go at once, as
        // their frames are there.
        const std::vector<short> more(44100 * 2, 1);
        fifo.Write(more.data(), 44100);
        const size_t owed = static_cast<size_t>(std::floor(now / due));
        for (size_t i = 1; i < owed; ++i) {
            EXPECT_EQ(0u, reader.MillisecondsUntilNextBuffer(i * kBufferFrames)) << i;
        }
        EXPECT_GT(reader.MillisecondsUntilNextBuffer(owed * kBufferFrames), 0u);
    }
}

TEST(PacedReaderTest, BuffersFallDueInRealTimeFromTheStart)
{
    double now = 100;
    PcmFrameFifo fifo(PacedReader::FifoFramesFor(kBufferFrames));
    PacedReader reader(&fifo, [&now] { return now; });
    const std::vector<short> gathered((kBufferFrames + PacedReader::kCushionFrames) * 2, 1);
    fifo.Write(gathered.data(), kBufferFrames + PacedReader::kCushionFrames);
    reader.Start(5 * kBufferFrames, kBufferFrames);
    // With a buffer and its cushion in hand nothing is held: the buffer after frame 5 * 1024
    // is due 1024 / 44100 s (23.2 ms) after the start.
    EXPECT_EQ(24u, reader.MillisecondsUntilNextBuffer(5 * kBufferFrames));
    now += 0.0232;
    EXPECT_EQ(1u, reader.MillisecondsUntilNextBuffer(5 * kBufferFrames));
    now += 0.0001;
    EXPECT_EQ(0u, reader.MillisecondsUntilNextBuffer(5 * kBufferFrames));
    EXPECT_EQ(0u, reader.MillisecondsUntilNextBuffer(4 * kBufferFrames));
    EXPECT_EQ(47u, reader.MillisecondsUntilNextBuffer(7 * kBufferFrames));
}

} // namespace
