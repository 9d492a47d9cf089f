#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cctype>
#include <thread>
#include <vector>

#include "QueueBuffer.h"
#include "TraceRecorder.h"

namespace {

const int kRing = 200000;

// Byte k of everything a case writes. Not periodic over any length a case uses, so a read
// that returns the wrong stretch of the stream cannot match by accident.
BYTE StreamByte(long long k)
{
    return static_cast<BYTE>((static_cast<uint32_t>(k) * 2654435761u) >> 24);
}

std::vector<BYTE> Stream(long long first, int count)
{
    std::vector<BYTE> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] = StreamByte(first + i);
    return bytes;
}

// A write of count bytes (the next ones of the stream) and the trace line it must give, or a
// read asking for count bytes that must return `result` bytes starting at stream index `from`.
struct Step {
    enum Kind { Write, Read } kind;
    int count;
    int filled;   // write: filled after it; read: bytes returned
    int freeOrFrom;  // write: free after it; read: stream index of the first byte returned
    int written;  // write: the count the trace reports
};

Step W(int count, int filled, int freeBytes, int written) { return {Step::Write, count, filled, freeBytes, written}; }
Step W(int count, int filled, int freeBytes) { return W(count, filled, freeBytes, count); }
Step R(int count, int returned, int from = 0) { return {Step::Read, count, returned, from, 0}; }

struct RingCase {
    const char* name;
    int size;
    std::vector<Step> steps;
};

const RingCase kCases[] = {
    {"first write into an empty ring", kRing, {W(4096, 4096, 195904), R(4096, 4096, 0)}},
    {"read of an empty ring", kRing, {R(4096, 0)}},
    {"overflow drops exactly the oldest bytes", kRing,
     {W(176400, 176400, 23600), W(176400, 200000, 0), R(4096, 4096, 152800), R(200000, 195904, 156896),
      R(4096, 0)}},
    {"a write of the whole ring fills it", kRing, {W(200000, 200000, 0), R(250000, 200000, 0), R(1, 0)}},
    {"a write wraps from the end of the storage to its start", kRing,
     {W(199000, 199000, 1000), R(199000, 199000, 0), W(2500, 2500, 197500), R(4096, 2500, 199000), R(4096, 0)}},
    {"a read wraps from the end of the storage to its start", kRing,
     {W(150000, 150000, 50000), R(150000, 150000, 0), W(100000, 100000, 100000), R(60000, 60000, 150000),
      R(60000, 40000, 210000)}},
    {"a short ring is drained by one larger read", kRing, {W(1000, 1000, 199000), R(4096, 1000, 0), R(4096, 0)}},
    {"a block larger than an empty ring keeps its last bytes", kRing,
     {W(300000, 200000, 0, 200000), R(200000, 200000, 100000), R(1, 0)}},
    {"a block larger than the ring keeps its last bytes", kRing,
     {W(1000, 1000, 199000), W(300000, 200000, 0, 200000), R(200000, 200000, 101000), R(1, 0)}},
    {"overflow of a wrapped ring", kRing,
     {W(150000, 150000, 50000), R(100000, 100000, 0), W(120000, 170000, 30000), W(50000, 200000, 0),
      R(200000, 200000, 120000)}},
    {"reads and writes of single bytes on a tiny ring", 3,
     {W(1, 1, 2), W(1, 2, 1), W(1, 3, 0), W(1, 3, 0), R(1, 1, 1), R(5, 2, 2), R(1, 0), W(2, 2, 1), R(2, 2, 4)}},
};

class QueueBufferCase : public ::testing::TestWithParam<RingCase> {};

TEST_P(QueueBufferCase, TracesAndReadsAsTheRingHolds)
{
    const RingCase& c = GetParam();
    TraceRecorder trace;
    // A ring at its bound: it does not grow, and drops the oldest bytes.
    CQueueBuffer ring(c.size, c.size);
    long long streamEnd = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        if (step.kind == Step::Write) {
            trace.Clear();
            ring.Write(Stream(streamEnd, step.count).data(), step.count);
            streamEnd += step.count;
            EXPECT_EQ(trace.Lines(), std::vector<std::wstring>{
                                         TraceRecorder::Line(step.filled, step.freeOrFrom, c.size, step.written)});
        } else {
            std::vector<BYTE> out(static_cast<size_t>(step.count) + 16, 0xCC);
            ASSERT_EQ(ring.Read(out.data(), step.count), step.filled);
            out.resize(static_cast<size_t>(step.filled));
            EXPECT_TRUE(out == Stream(step.freeOrFrom, step.filled)) << "wrong bytes returned";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, QueueBufferCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RingCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

// Below its bound a full ring grows instead of dropping: by doubling, keeping every byte in
// order, with room to spare after the write; at the bound it drops the oldest and counts them.
TEST(QueueBuffer, AFullRingGrowsUpToItsBoundThenDropsAndCountsTheOldest)
{
    TraceRecorder trace;
    CQueueBuffer ring(1000, 5000);
    long long streamEnd = 0;
    const auto write = [&](int count) {
        trace.Clear();
        ring.Write(Stream(streamEnd, count).data(), count);
        streamEnd += count;
        return trace.Lines();
    };
    using Lines = std::vector<std::wstring>;
    EXPECT_EQ(write(600), Lines{TraceRecorder::Line(600, 400, 1000, 600)});
    BYTE out[5000];
    ASSERT_EQ(ring.Read(out, 100), 100);  // the oldest byte is no longer at the storage's start
    EXPECT_EQ(write(700), Lines{TraceRecorder::Line(1200, 800, 2000, 700)});
    EXPECT_EQ(write(2500), Lines{TraceRecorder::Line(3700, 300, 4000, 2500)});
    EXPECT_EQ(ring.DroppedBytes(), 0);
    EXPECT_EQ(write(1000), Lines{TraceRecorder::Line(4700, 300, 5000, 1000)});
    EXPECT_EQ(write(800), Lines{TraceRecorder::Line(5000, 0, 5000, 800)});
    EXPECT_EQ(ring.DroppedBytes(), 500);
    // A block larger than the bound keeps its last bytes.
    EXPECT_EQ(write(6000), Lines{TraceRecorder::Line(5000, 0, 5000, 5000)});
    EXPECT_EQ(ring.DroppedBytes(), 500 + 5000 + 1000);
    ASSERT_EQ(ring.Read(out, 5000), 5000);
    EXPECT_TRUE(std::vector<BYTE>(out, out + 5000) == Stream(streamEnd - 5000, 5000));
    EXPECT_EQ(ring.Read(out, 1), 0);
}

// Ten seconds of capture written while nothing reads, as when the encoder pump is held up by a
// stalled disk: the recorder's ring, made at 200,000 bytes, keeps every byte, in order.
TEST(QueueBuffer, TenSecondsWrittenWhileNothingReadsAreAllKept)
{
    CQueueBuffer ring(kRing);
    const int kBlock = 5292;  // a capture buffer of 1323 frames
    const long long total = 10LL * 176400 / kBlock * kBlock;
    for (long long at = 0; at < total; at += kBlock)
        ring.Write(Stream(at, kBlock).data(), kBlock);
    EXPECT_EQ(ring.DroppedBytes(), 0);
    std::vector<BYTE> out(static_cast<size_t>(total) + 1);
    ASSERT_EQ(ring.Read(out.data(), static_cast<int>(out.size())), total);
    out.resize(static_cast<size_t>(total));
    EXPECT_TRUE(out == Stream(0, static_cast<int>(total))) << "bytes lost or out of order";
}

TEST(QueueBuffer, WritesOfNothingLeaveTheRingAsItWas)
{
    TraceRecorder trace;
    CQueueBuffer ring(kRing);
    const BYTE byte = 42;
    ring.Write(&byte, 0);
    ring.Write(&byte, -5);
    ring.Write(nullptr, 10);
    BYTE out[4096];
    // An empty write must not turn "empty" into "full": the positions are still equal.
    EXPECT_EQ(ring.Read(out, sizeof(out)), 0);
    EXPECT_TRUE(trace.Lines().empty());

    ring.Write(&byte, 1);
    ring.Write(&byte, 0);
    EXPECT_EQ(ring.Read(out, sizeof(out)), 1);
    EXPECT_EQ(ring.Read(out, 0), 0);
    EXPECT_EQ(ring.Read(nullptr, 10), 0);
}

// A writer and a reader on their own threads, as the streaming thread and the encoder pump
// run. Every 4-byte word carries its position in the stream, so a torn copy or a reordering
// shows; words lost to overflow may only be skipped, never repeated or reordered.
TEST(QueueBuffer, ReaderSeesAnOrderedStreamWhileTheWriterOverflows)
{
    TraceRecorder trace;
    CQueueBuffer ring(kRing);
    const uint32_t kWords = 2048 * 1024;  // whole blocks of 1024 words
    std::atomic<bool> done{false};

    std::thread writer([&] {
        std::vector<uint32_t> block(1024);
        for (uint32_t next = 0; next < kWords;) {
            for (auto& word : block)
                word = next++;
            ring.Write(reinterpret_cast<const BYTE*>(block.data()), static_cast<int>(block.size() * 4));
        }
        done = true;
    });

    std::vector<uint32_t> words(1024);
    long long last = -1;
    long long received = 0;
    bool ordered = true;
    for (;;) {
        const bool finished = done;
        const int n = ring.Read(reinterpret_cast<BYTE*>(words.data()), 4096);
        ASSERT_EQ(n % 4, 0);
        for (int i = 0; i < n / 4; ++i) {
            ordered = ordered && static_cast<long long>(words[static_cast<size_t>(i)]) > last;
            last = words[static_cast<size_t>(i)];
        }
        received += n / 4;
        if (n == 0 && finished)
            break;
    }
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, kWords - 1);
    EXPECT_GT(received, 0);
}

} // namespace
