// The bounded FIFO between capture and delivery.

#include <gtest/gtest.h>

#include <vector>

#include "PcmFrameFifo.h"

namespace {

// Stereo frames numbered from first: frame n holds n on the left and -n on the right.
std::vector<short> Numbered(short first, size_t frames)
{
    std::vector<short> values;
    for (size_t i = 0; i < frames; ++i) {
        values.push_back(static_cast<short>(first + i));
        values.push_back(static_cast<short>(-(first + static_cast<short>(i))));
    }
    return values;
}

std::vector<short> ReadAll(PcmFrameFifo& fifo, size_t frames)
{
    std::vector<short> values(frames * 2);
    values.resize(fifo.Read(values.data(), frames) * 2);
    return values;
}

TEST(PcmFrameFifoTest, KeepsOrderAcrossTheRingsEnd)
{
    PcmFrameFifo fifo(8);
    fifo.Write(Numbered(1, 6).data(), 6);
    EXPECT_EQ(Numbered(1, 4), ReadAll(fifo, 4));
    fifo.Write(Numbered(7, 5).data(), 5);  // wraps round
    EXPECT_EQ(7u, fifo.Frames());
    EXPECT_EQ(Numbered(5, 7), ReadAll(fifo, 10)); // asks for more than there is
    EXPECT_EQ(0u, fifo.Frames());
    EXPECT_EQ(0u, fifo.DroppedFrames());
}

TEST(PcmFrameFifoTest, OverflowDropsTheOldestFrames)
{
    struct Case {
        const char* name;
        size_t before;
        size_t written;
        short firstKept;
        unsigned long long dropped;
    };
    const Case cases[] = {
        {"fills exactly", 3, 5, 1, 0},
        {"one too many", 3, 6, 2, 1},
        {"more than the capacity at once", 0, 20, 13, 12},
        {"more than the capacity onto a full ring", 8, 11, 12, 11},
    };
    for (const Case& c : cases) {
        PcmFrameFifo fifo(8);
        fifo.Write(Numbered(1, c.before).data(), c.before);
        fifo.Write(Numbered(static_cast<short>(1 + c.before), c.written).data(), c.written);
        const size_t kept = std::min<size_t>(8, c.before + c.written);
        EXPECT_EQ(Numbered(c.firstKept, kept), ReadAll(fifo, 8)) << c.name;
        EXPECT_EQ(c.dropped, fifo.DroppedFrames()) << c.name;
    }
}

TEST(PcmFrameFifoTest, ClearAndResetEmptyIt)
{
    PcmFrameFifo fifo(4);
    fifo.Write(Numbered(1, 3).data(), 3);
    fifo.Clear();
    EXPECT_EQ(0u, fifo.Frames());
    EXPECT_TRUE(ReadAll(fifo, 4).empty());
    fifo.Write(Numbered(9, 4).data(), 4);
    EXPECT_EQ(Numbered(9, 4), ReadAll(fifo, 4));

    fifo.Write(Numbered(1, 2).data(), 2);
    fifo.Reset(10);
    EXPECT_EQ(0u, fifo.Frames());
    fifo.Write(Numbered(1, 12).data(), 12);
    EXPECT_EQ(Numbered(3, 10), ReadAll(fifo, 12));
}

TEST(PcmFrameFifoTest, FramesThatSilenceStoodForAreDroppedAsTheyComeAndNoOthers)
{
    // The reader gave silence for 5 frames it did not have: a gap's silence written later
    // stands for them first, then captured frames do; what is left goes in as written.
    struct Case {
        const char* name;
        size_t gapSilence; // written before the frames
        size_t written;    // frames 1 to written
        std::vector<short> kept;
        unsigned long long overdue;
    };
    const Case cases[] = {
        {"frames only", 0, 8, Numbered(6, 3), 5},
        {"fewer frames than were skipped", 0, 3, {}, 3},
        {"a gap shorter than what was skipped", 2, 8, Numbered(4, 5), 3},
        {"a gap as long as what was skipped", 5, 4, Numbered(1, 4), 0},
        {"a gap longer than what was skipped", 7, 2, [] {
             std::vector<short> values(4, 0);
             const std::vector<short> frames = Numbered(1, 2);
             values.insert(values.end(), frames.begin(), frames.end());
             return values;
         }(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcmFrameFifo fifo(16);
        fifo.SkipUnwritten(5);
        fifo.WriteSilence(c.gapSilence);
        fifo.Write(Numbered(1, c.written).data(), c.written);
        EXPECT_EQ(c.kept, ReadAll(fifo, 16));
        EXPECT_EQ(c.overdue, fifo.OverdueFrames());
        EXPECT_EQ(0u, fifo.DroppedFrames());
    }
}

TEST(PcmFrameFifoTest, SilenceBeforeTheFirstFrameIsPaidOnlyByAGapNeverByFrames)
{
    PcmFrameFifo fifo(16);
    fifo.LeadWithSilence(5);
    fifo.WriteSilence(3); // a gap at the start, two frames shorter than the silence given
    fifo.Write(Numbered(1, 4).data(), 4);
    EXPECT_EQ(Numbered(1, 4), ReadAll(fifo, 16));
    EXPECT_EQ(0u, fifo.OverdueFrames());
    // The frames ended the lead: a later gap is silence of its length.
    fifo.WriteSilence(2);
    fifo.Write(Numbered(5, 1).data(), 1);
    EXPECT_EQ(3u, fifo.Frames());
    // Clear forgets both.
    fifo.SkipUnwritten(4);
    fifo.LeadWithSilence(4);
    fifo.Clear();
    fifo.WriteSilence(1);
    fifo.Write(Numbered(1, 1).data(), 1);
    EXPECT_EQ(2u, fifo.Frames());
}

} // namespace
