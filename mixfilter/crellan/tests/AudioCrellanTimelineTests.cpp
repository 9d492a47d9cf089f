// The mixer keeps its two inputs on one timeline when one of them falters: held up and then
// caught up, frames lost, or delivered in long buffers. Every frame is tagged with its place
// in the take, so the output shows which frames of the two inputs each output frame holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MixerGraph.h"

namespace {

const std::size_t kFramesPerBuffer = 441; // 10 ms at 44.1 kHz
const long kTenMsBytes = 1764;            // 16-bit stereo
const std::size_t kTagBlock = 20;         // frames per tag step, 0.45 ms
const long kTagSteps = 8191;              // 3.7 s before the tags repeat

class AudioCrellanTimeline : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// Frame n of the take carries a tag of its place (in steps of kTagBlock frames) on its
// input's own channel, input 0 left and input 1 right, and silence on the other. A tag is
// twice an odd number: halved by a mix it reads odd, passed at full level even, and 0 where
// an output frame holds nothing of that input.
long TagStep(std::size_t frame)
{
    return static_cast<long>(frame / kTagBlock) % kTagSteps;
}

short Tag(std::size_t frame)
{
    return static_cast<short>(2 * (2 * TagStep(frame) + 1));
}

Bytes TaggedBuffer(int input, std::size_t buffer, std::size_t buffers = 1)
{
    std::vector<short> values(2 * buffers * kFramesPerBuffer, 0);
    const std::size_t first = buffer * kFramesPerBuffer;
    for (std::size_t i = 0; i < buffers * kFramesPerBuffer; ++i)
        values[2 * i + static_cast<std::size_t>(input)] = Tag(first + i);
    return Pcm16Bytes(values);
}

bool FullLevel(short value)
{
    return value != 0 && value % 2 == 0;
}

long StepOf(short value)
{
    const long halved = FullLevel(value) ? value / 2 : value;
    return (halved - 1) / 2;
}

// The distance between two tag steps, in milliseconds, across the tags' wrap.
double DistanceMs(long a, long b)
{
    long steps = (a - b) % kTagSteps;
    if (steps > kTagSteps / 2)
        steps -= kTagSteps;
    if (steps < -kTagSteps / 2)
        steps += kTagSteps;
    return std::abs(steps) * static_cast<double>(kTagBlock) * 1000.0 / 44100.0;
}

struct Timeline {
    std::size_t frames = 0;
    // Frames that hold audio of either input at full level instead of the mix's half level.
    std::size_t fullLevel = 0;
    // Frames that do not hold the steady input's frame of their own place (it was dropped,
    // reordered or passed at another level, or the other input passed alone in its place).
    std::size_t displaced = 0;
    // Frames that hold nothing of the other input.
    std::size_t alone = 0;
    // The largest distance in time between the two frames an output frame holds, over the
    // last `tail` frames of the output.
    double tailShiftMs = 0;
};

// `steady` is the input that never falters: output frame k should hold its frame k.
Timeline Read(const std::vector<Bytes>& delivered, int steady, std::size_t tail)
{
    std::vector<short> values;
    for (const Bytes& buffer : delivered) {
        const std::vector<short> more = Pcm16Values(buffer);
        values.insert(values.end(), more.begin(), more.end());
    }
    Timeline timeline;
    timeline.frames = values.size() / 2;
    for (std::size_t k = 0; k < timeline.frames; ++k) {
        const short own = values[2 * k + static_cast<std::size_t>(steady)];
        const short other = values[2 * k + static_cast<std::size_t>(1 - steady)];
        if (FullLevel(own) || FullLevel(other))
            ++timeline.fullLevel;
        if (own != Tag(k) / 2)
            ++timeline.displaced;
        if (other == 0)
            ++timeline.alone;
        if (own != 0 && other != 0 && k + tail >= timeline.frames)
            timeline.tailShiftMs = std::max(timeline.tailShiftMs, DistanceMs(StepOf(own), StepOf(other)));
    }
    return timeline;
}

std::string Figures(const Timeline& timeline)
{
    char text[200];
    std::snprintf(text, sizeof(text),
                  "shift %.1f ms; of %zu frames %zu at full level, %zu displaced, %zu alone",
                  timeline.tailShiftMs, timeline.frames, timeline.fullLevel, timeline.displaced,
                  timeline.alone);
    return text;
}

struct Running {
    MixerGraph graph{MixerGraph::Consumer::RecordingSink};
    PcmSource* sources[2];

    Running(long bufferBytes0, long bufferBytes1)
    {
        sources[0] = graph.AddSource(0, 16, bufferBytes0);
        sources[1] = graph.AddSource(1, 16, bufferBytes1);
        EXPECT_EQ(graph.ConnectOutput(), S_OK);
        EXPECT_EQ(graph.Run(), S_OK);
    }
};

// One input's device is held up: it delivers nothing for a while, then what it captured
// meanwhile at `catchUp` times real time until it is current again; with `catchUp` 0 what it
// captured meanwhile is lost, and it goes on with live audio. A device that kept only part
// of it loses the oldest `lostMs` and catches up with the rest.
struct Hold {
    int input;
    int heldMs;
    std::size_t catchUp;
    int lostMs;
};

const int kHoldStartMs = 300;
const int kTakeMs = 3000;

// Both inputs deliver 10 ms buffers in the order real time brings them, input 0 first.
void PlayHeldUp(Running& run, const Hold& hold)
{
    std::size_t next[2] = {0, 0};
    for (int step = 0; step < kTakeMs / 10; ++step) {
        const int nowMs = (step + 1) * 10;
        const std::size_t captured = static_cast<std::size_t>(step) + 1;
        for (int input : {0, 1}) {
            std::size_t due = captured - next[input];
            if (input == hold.input) {
                const bool held = nowMs > kHoldStartMs && nowMs <= kHoldStartMs + hold.heldMs;
                if (held) {
                    due = 0;
                } else if (hold.catchUp == 0) {
                    next[input] = captured - 1;
                    due = 1;
                } else {
                    if (nowMs == kHoldStartMs + hold.heldMs + 10)
                        next[input] += static_cast<std::size_t>(hold.lostMs / 10);
                    due = std::min(captured - next[input], hold.catchUp);
                }
            }
            for (; due > 0; --due, ++next[input])
                ASSERT_EQ(run.sources[input]->DeliverBytes(TaggedBuffer(input, next[input])), S_OK)
                    << "input " << input << " at " << nowMs << " ms";
        }
    }
}

TEST_F(AudioCrellanTimeline, HeldUpInputLeavesNoLastingShift)
{
    const Hold holds[] = {
        {1, 400, 2, 0},  {1, 400, 10, 0}, {1, 520, 2, 0},  {1, 520, 10, 0}, {1, 600, 2, 0},
        {1, 600, 10, 0}, {1, 800, 2, 0},  {1, 800, 10, 0}, {1, 1000, 2, 0}, {1, 1000, 10, 0},
        {0, 600, 2, 0},  {0, 1000, 10, 0},
        // Still catching up when the other input has waited a bound: it comes faster than
        // real time, so its audio is late, not current.
        {1, 1200, 2, 0}, {0, 1200, 2, 0},
    };
    for (const Hold& hold : holds) {
        Running run(kTenMsBytes, kTenMsBytes);
        PlayHeldUp(run, hold);
        const Timeline timeline = Read(run.graph.Delivered(), 1 - hold.input, 500 * 441 / 10);
        const std::string row = "input " + std::to_string(hold.input) + " held " +
                                std::to_string(hold.heldMs) + " ms, caught up at " +
                                std::to_string(hold.catchUp) + "x: " + Figures(timeline);
        EXPECT_EQ(timeline.tailShiftMs, 0.0) << row;
        EXPECT_EQ(timeline.fullLevel, 0u) << row;
        EXPECT_EQ(timeline.displaced, 0u) << row;
        // All but what waits at the end, at most one bound's worth, went out.
        EXPECT_GE(timeline.frames, static_cast<std::size_t>(kTakeMs - 600) * 441 / 10) << row;
        std::printf("%s\n", row.c_str());
    }
}

// Held up past the bound with its frames lost, all or the oldest of them: its live audio,
// which comes no faster than the other input's, is taken as current, not dropped as late,
// and only what it brings beyond the other's is late. Nothing but the order of arrival tells
// which of the other input's buffers came with the first live one, so the two may stay one
// buffer (10 ms) apart.
TEST_F(AudioCrellanTimeline, InputThatLostFramesIsMixedAsCurrent)
{
    const Hold holds[] = {
        {0, 1000, 0, 1000}, {1, 1000, 0, 1000}, {1, 600, 10, 120}, {1, 600, 10, 480},
        {1, 1000, 2, 200},  {1, 1000, 10, 500}, {0, 1000, 10, 500},
    };
    for (const Hold& hold : holds) {
        const int input = hold.input;
        Running run(kTenMsBytes, kTenMsBytes);
        PlayHeldUp(run, hold);
        const Timeline timeline = Read(run.graph.Delivered(), 1 - input, 500 * 441 / 10);
        const std::string row = "input " + std::to_string(input) + " held " +
                                std::to_string(hold.heldMs) + " ms, lost " +
                                std::to_string(hold.lostMs) + " ms, caught up at " +
                                std::to_string(hold.catchUp) + "x: " + Figures(timeline);
        EXPECT_LE(timeline.tailShiftMs, 10.5) << row;
        EXPECT_EQ(timeline.fullLevel, 0u) << row;
        EXPECT_EQ(timeline.displaced, 0u) << row;
        EXPECT_GE(timeline.frames, static_cast<std::size_t>(kTakeMs - 600) * 441 / 10) << row;
        EXPECT_LT(timeline.alone, static_cast<std::size_t>(1500) * 441 / 10)
            << row << ": the steady input passes alone only while the other has nothing";
        std::printf("%s\n", row.c_str());
    }
}

// The two devices run on clocks of their own: one delivers 1% fewer frames than the other
// over a minute (as a device 0.02% off does over an hour), in buffers of 10 ms or 0.6 s. The
// inputs drift apart, and the mixer meets the slow one's lag as it can, but drops at most one
// buffer of what it brings: once both streams end, the output holds the frames each input
// delivered.
TEST_F(AudioCrellanTimeline, DriftingClocksLoseNoAudio)
{
    const struct {
        int slow;
        int buffersMs[2];
    } rows[] = {{1, {10, 10}}, {1, {10, 600}}, {0, {10, 600}}, {1, {600, 10}}, {0, {600, 10}}};
    for (const auto& r : rows) {
        const std::size_t perBuffer[2] = {static_cast<std::size_t>(r.buffersMs[0] / 10),
                                          static_cast<std::size_t>(r.buffersMs[1] / 10)};
        Running run(kTenMsBytes * static_cast<long>(perBuffer[0]),
                    kTenMsBytes * static_cast<long>(perBuffer[1]));
        std::size_t next[2] = {0, 0};
        for (std::size_t step = 1; step <= 60000 / 10; ++step) {
            for (int input : {0, 1}) {
                const std::size_t captured = input == r.slow ? step * 99 / 100 : step;
                for (; captured - next[input] >= perBuffer[input]; next[input] += perBuffer[input])
                    ASSERT_EQ(run.sources[input]->DeliverBytes(TaggedBuffer(input, next[input], perBuffer[input])),
                              S_OK)
                        << "input " << input;
            }
        }
        ASSERT_EQ(run.sources[0]->DeliverEndOfStream(), S_OK);
        ASSERT_EQ(run.sources[1]->DeliverEndOfStream(), S_OK);

        std::size_t held[2] = {0, 0};
        for (const Bytes& buffer : run.graph.Delivered()) {
            const std::vector<short> values = Pcm16Values(buffer);
            for (std::size_t i = 0; i < values.size(); ++i)
                held[i % 2] += values[i] != 0;
        }
        const std::string row = "input " + std::to_string(r.slow) + " 1% slow, buffers of " +
                                std::to_string(r.buffersMs[0]) + " and " + std::to_string(r.buffersMs[1]) +
                                " ms: of " + std::to_string(next[0] * kFramesPerBuffer) + " and " +
                                std::to_string(next[1] * kFramesPerBuffer) + " frames the output holds " +
                                std::to_string(held[0]) + " and " + std::to_string(held[1]);
        for (int input : {0, 1}) {
            const std::size_t delivered = next[input] * kFramesPerBuffer;
            EXPECT_LE(held[input], delivered) << row;
            EXPECT_LE(delivered - std::min(held[input], delivered), perBuffer[input] * kFramesPerBuffer)
                << row << ": frames of input " << input << " dropped";
        }
        std::printf("%s\n", row.c_str());
    }
}

// One input delivers buffers of 0.6 s or 1 s as they fill, the other 10 ms buffers: the
// long wait for each long buffer is no stall, and every frame is mixed at its own time.
TEST_F(AudioCrellanTimeline, LongBuffersAreNoStall)
{
    const struct {
        int buffersMs[2];
    } rows[] = {{{10, 600}}, {{600, 10}}, {{10, 1000}}, {{1000, 10}}, {{600, 1000}}};
    for (const auto& r : rows) {
        const std::size_t perBuffer[2] = {static_cast<std::size_t>(r.buffersMs[0] / 10),
                                          static_cast<std::size_t>(r.buffersMs[1] / 10)};
        Running run(kTenMsBytes * static_cast<long>(perBuffer[0]),
                    kTenMsBytes * static_cast<long>(perBuffer[1]));
        for (std::size_t step = 1; step <= 4000 / 10; ++step) {
            for (int input : {0, 1}) {
                if (step % perBuffer[input] != 0)
                    continue;
                const Bytes buffer = TaggedBuffer(input, step - perBuffer[input], perBuffer[input]);
                ASSERT_EQ(run.sources[input]->DeliverBytes(buffer), S_OK) << "input " << input;
            }
        }
        const Timeline timeline = Read(run.graph.Delivered(), 0, 500 * 441 / 10);
        const std::string row = "buffers of " + std::to_string(r.buffersMs[0]) + " and " +
                                std::to_string(r.buffersMs[1]) + " ms: " + Figures(timeline);
        EXPECT_EQ(timeline.tailShiftMs, 0.0) << row;
        EXPECT_EQ(timeline.fullLevel, 0u) << row;
        EXPECT_EQ(timeline.displaced, 0u) << row;
        EXPECT_EQ(timeline.alone, 0u) << row;
        EXPECT_GE(timeline.frames, static_cast<std::size_t>(4000 - 1000) * 441 / 10) << row;
        std::printf("%s\n", row.c_str());
    }
}

} // namespace
