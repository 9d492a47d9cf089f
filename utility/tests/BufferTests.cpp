/*
 * Tests CBuffer through its own calls and through ProbedBuffer, whose using-declarations open the
 * size functions, so that block size and data length can be checked apart. The helpers hand text
 * to the buffer, append a run of equal bytes and read the held data back as a string. Growth,
 * reading, deleting and scanning run from tables of cases, each case on a fresh buffer. The
 * expected numbers describe a block that grows in steps of 1024 bytes and data that leave from the
 * front. The last test works one buffer from two threads.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Buffer.h"

using nsComm::CBuffer;

namespace {

// Shows the capacity, which the buffer keeps to itself and its heirs.
class ProbedBuffer : public CBuffer {
public:
    using CBuffer::CBuffer;
    using CBuffer::DeAllocateBuffer;
    using CBuffer::GetMemSize;
    using CBuffer::ReAllocateBuffer;
};

// The casts only satisfy the parameter type of the buffer's calls. String literals must not be
// written to, so the result may go only to parameters that the callee reads from.
unsigned char* Bytes(const char* text)
{
    return reinterpret_cast<unsigned char*>(const_cast<char*>(text));
}

// The length comes from the buffer and not from a terminator, so NUL bytes inside the data survive
// and none has to follow them.
std::string Data(CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetBuffer(0)),
                       buffer.GetBufferLen());
}

// ASSERT_EQ needs a function returning void and leaves only this helper when it fails. The calling
// test goes on, so its own checks on length and capacity still run.
void Fill(CBuffer& buffer, unsigned int n, char value = 'x')
{
    std::vector<unsigned char> bytes(n, static_cast<unsigned char>(value));
    ASSERT_EQ(buffer.Write(bytes.data(), n), static_cast<int>(n));
}

} // namespace

// Construction makes no block; the first Write or Insert does. Callers must therefore expect a
// null pointer from GetBuffer(0) until then.
TEST(CBufferTest, NewBufferHasNoBlock)
{
    ProbedBuffer buffer;
    EXPECT_EQ(buffer.GetBufferLen(), 0u);
    EXPECT_EQ(buffer.GetMemSize(), 0u);
    EXPECT_EQ(buffer.GetBuffer(0), nullptr);
}

// The sizes in writes go to one buffer in order. The capacity is the total length rounded up to a
// multiple of 1024: 1025 bytes need 2048, 4097 need 5120.
struct GrowthCase {
    std::vector<unsigned int> writes;
    unsigned int length;
    unsigned int capacity;
};

class CBufferGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(CBufferGrowth, CapacityGrowsInWholeSteps)
{
    ProbedBuffer buffer;
    for (unsigned int n : GetParam().writes)
        Fill(buffer, n);
    EXPECT_EQ(buffer.GetBufferLen(), GetParam().length);
    EXPECT_EQ(buffer.GetMemSize(), GetParam().capacity);
}

// The pairs sit on both sides of a step: 1024 bytes still fit one step, one more byte takes a
// second, whether it comes in the same write or in the next. With three writes of 1000 the length
// goes 1000, 2000, 3000 and the capacity 1024, 2048, 3072.
INSTANTIATE_TEST_SUITE_P(Steps, CBufferGrowth,
                         ::testing::Values(GrowthCase{{10}, 10, 1024},
                                           GrowthCase{{1}, 1, 1024},
                                           GrowthCase{{1024}, 1024, 1024},
                                           GrowthCase{{1024, 1}, 1025, 2048},
                                           GrowthCase{{1025}, 1025, 2048},
                                           GrowthCase{{1000, 1000, 1000}, 3000, 3072},
                                           GrowthCase{{4096}, 4096, 4096},
                                           GrowthCase{{4097}, 4097, 5120}));

// The pieces are 7, 8 or 9 bytes long: 10 * 7 + 90 * 8 + 200 * 9 = 2590 bytes in all. The data
// thus cross the steps at 1024 and 2048 in the middle of the run, and a growth that lost or moved
// bytes would show in the comparison.
TEST(CBufferTest, WriteKeepsEarlierDataAcrossGrowth)
{
    CBuffer buffer;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        const std::string piece = "piece" + std::to_string(i) + ";";
        ASSERT_EQ(buffer.Write(Bytes(piece.c_str()), piece.size()), static_cast<int>(piece.size()));
        expected += piece;
    }
    EXPECT_EQ(Data(buffer), expected);
}

TEST(CBufferTest, WriteOfNothingOrNullChangesNothing)
{
    ProbedBuffer buffer;
    // Neither call may make a first block, hence the capacity of 0 below.
    EXPECT_EQ(buffer.Write(Bytes("ab"), 0), 0);
    EXPECT_EQ(buffer.Write(nullptr, 5), 0);
    EXPECT_EQ(buffer.GetBufferLen(), 0u);
    EXPECT_EQ(buffer.GetMemSize(), 0u);
}

// A count that would carry the length past 4 GB is refused, not wrapped into a small block.
TEST(CBufferTest, WriteAndInsertRefuseLengthsPastFourGigabytes)
{
    ProbedBuffer buffer;
    Fill(buffer, 10);
    // 10 + (UINT_MAX - 5) is 2^32 + 4, which wraps to 4 in 32 bits and would seem to fit the
    // existing block. The refusal has to come before copying, since the literal holds only 4
    // bytes.
    EXPECT_EQ(buffer.Write(Bytes("abc"), UINT_MAX - 5), 0);
    EXPECT_EQ(buffer.Insert(Bytes("abc"), UINT_MAX - 5), 0);
    EXPECT_EQ(buffer.Write(Bytes("abc"), UINT_MAX), 0);
    EXPECT_EQ(buffer.GetBufferLen(), 10u);
    EXPECT_EQ(buffer.GetMemSize(), 1024u);
}

TEST(CBufferTest, InsertPutsBytesInFront)
{
    CBuffer buffer;
    buffer.Write(Bytes("CD"), 2);
    EXPECT_EQ(buffer.Insert(Bytes("AB"), 2), 2);
    EXPECT_EQ(Data(buffer), "ABCD");
}

// 1020 + 10 = 1030 bytes pass the first step, so the old data must end up ten bytes further back
// in a block of 2048.
TEST(CBufferTest, InsertGrowsTheBlockAndKeepsTheData)
{
    ProbedBuffer buffer;
    std::string tail(1020, 't');
    buffer.Write(Bytes(tail.c_str()), tail.size());
    std::string head(10, 'h');
    EXPECT_EQ(buffer.Insert(Bytes(head.c_str()), head.size()), 10);
    EXPECT_EQ(buffer.GetMemSize(), 2048u);
    EXPECT_EQ(Data(buffer), head + tail);
}

TEST(CBufferTest, InsertIntoNewBuffer)
{
    ProbedBuffer buffer;
    EXPECT_EQ(buffer.Insert(Bytes("xyz"), 3), 3);
    EXPECT_EQ(Data(buffer), "xyz");
    EXPECT_EQ(buffer.GetMemSize(), 1024u);
}

// A nonzero remove drops the copied bytes from the front. The two texts are what out and the
// buffer must hold afterwards.
struct ReadCase {
    unsigned int n;
    int remove;
    unsigned int result;
    const char* copied;
    const char* left;
};

class CBufferRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CBufferRead, CopiesAndRemovesFromTheFront)
{
    const ReadCase& c = GetParam();
    ProbedBuffer buffer;
    buffer.Write(Bytes("0123456789"), 10);
    // Larger than the largest count in the table, 2000, and filled with a marker, so the byte
    // behind the copied ones exists and shows a write that went too far.
    std::vector<unsigned char> out(2048, '#');
    EXPECT_EQ(buffer.Read(out.data(), c.n, c.remove), c.result);
    const size_t copied = strlen(c.copied);
    EXPECT_EQ(std::string(out.begin(), out.begin() + copied), c.copied);
    EXPECT_EQ(out[copied], '#') << "nothing copied behind the result";
    EXPECT_EQ(Data(buffer), c.left);
    EXPECT_EQ(buffer.GetMemSize(), 1024u) << "removal never shrinks the block";
}

// A count above the data length but within the capacity is cut to the data: 1000 and 1024 give 10
// bytes. A count above the capacity, 1025 or 2000, gives 0 and removes nothing, even with remove
// set.
INSTANTIATE_TEST_SUITE_P(Cases, CBufferRead,
                         ::testing::Values(ReadCase{5, 0, 5, "01234", "0123456789"},
                                           ReadCase{5, 1, 5, "01234", "56789"},
                                           ReadCase{10, 1, 10, "0123456789", ""},
                                           ReadCase{1000, 0, 10, "0123456789", "0123456789"},
                                           ReadCase{1000, 1, 10, "0123456789", ""},
                                           ReadCase{1024, 0, 10, "0123456789", "0123456789"},
                                           ReadCase{1025, 1, 0, "", "0123456789"},
                                           ReadCase{2000, 0, 0, "", "0123456789"},
                                           ReadCase{0, 1, 0, "", "0123456789"}));

TEST(CBufferTest, ReadOfAFullBlockKeepsItsCapacity)
{
    ProbedBuffer buffer;
    Fill(buffer, 2048);
    std::vector<unsigned char> out(2048);
    // With remove at 0 the full read leaves all 2048 bytes in place, so the next call can take 100
    // of them and leave 1948.
    EXPECT_EQ(buffer.Read(out.data(), 2048, 0), 2048u);
    EXPECT_EQ(buffer.GetMemSize(), 2048u);
    EXPECT_EQ(buffer.Read(out.data(), 100, 1), 100u);
    EXPECT_EQ(buffer.GetBufferLen(), 1948u);
    EXPECT_EQ(buffer.GetMemSize(), 2048u);
}

struct DeleteCase {
    unsigned int n;
    unsigned int result;
    const char* left;
};

class CBufferDelete : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(CBufferDelete, RemovesFromTheFront)
{
    ProbedBuffer buffer;
    buffer.Write(Bytes("0123456789"), 10);
    EXPECT_EQ(buffer.Delete(GetParam().n), GetParam().result);
    EXPECT_EQ(Data(buffer), GetParam().left);
    EXPECT_EQ(buffer.GetMemSize(), 1024u);
}

// Delete follows the same limits as Read: 50 is cut to the 10 bytes held, while 1025 exceeds the
// block and removes nothing.
INSTANTIATE_TEST_SUITE_P(Cases, CBufferDelete,
                         ::testing::Values(DeleteCase{3, 3, "3456789"},
                                           DeleteCase{10, 10, ""},
                                           DeleteCase{50, 10, ""},
                                           DeleteCase{0, 0, "0123456789"},
                                           DeleteCase{1025, 0, "0123456789"}));

// Without a block the capacity is 0, so counts of 4 and 5 already exceed it. None of these calls
// may allocate.
TEST(CBufferTest, DeleteAndReadOnABufferWithoutBlock)
{
    ProbedBuffer buffer;
    unsigned char out[4];
    EXPECT_EQ(buffer.Delete(0), 0u);
    EXPECT_EQ(buffer.Delete(5), 0u);
    EXPECT_EQ(buffer.Read(out, 0, 1), 0u);
    EXPECT_EQ(buffer.Read(out, 4, 1), 0u);
    EXPECT_EQ(buffer.GetMemSize(), 0u);
}

// The result is the offset just behind the match, counted from the start of the data and not from
// start. 0 means no match, -1 a start behind the data end, and an empty pattern gives back start
// itself.
struct ScanCase {
    const char* data;
    const char* pattern;
    unsigned int start;
    int result;
};

class CBufferScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(CBufferScan, FindsTheOffsetBehindTheMatch)
{
    const ScanCase& c = GetParam();
    CBuffer buffer;
    buffer.Write(Bytes(c.data), strlen(c.data));
    EXPECT_EQ(buffer.Scan(Bytes(c.pattern), c.start), c.result);
}

// In ABCAB a search for B from 3 finds index 4 and gives 5. Start 5 equals the length and is still
// allowed, with nothing left to find; 6 is past it and gives -1.
INSTANTIATE_TEST_SUITE_P(Cases, CBufferScan,
                         ::testing::Values(ScanCase{"ABCAB", "B", 0, 2},
                                           ScanCase{"ABCAB", "B", 3, 5},
                                           ScanCase{"ABCAB", "B", 5, 0},
                                           ScanCase{"ABCAB", "B", 6, -1},
                                           ScanCase{"ABCAB", "X", 0, 0},
                                           ScanCase{"ABCAB", "CAB", 0, 5},
                                           ScanCase{"ABCAB", "ABCABX", 0, 0},
                                           ScanCase{"ABCAB", "", 0, 0},
                                           ScanCase{"ABCAB", "", 3, 3},
                                           ScanCase{"ABCAB", "", 5, 5},
                                           ScanCase{"", "A", 0, 0},
                                           ScanCase{"", "A", 1, -1}));

// The data count as text: a NUL ends the search, and data without a NUL end it at their end.
TEST(CBufferTest, ScanStopsAtNulAndAtTheDataEnd)
{
    CBuffer withNul;
    // The count is written out because strlen would stop at 2. The search from 0 ends at the NUL
    // at index 2; the one from 3 starts behind it and finds CD at 3 and 4.
    withNul.Write(Bytes("AB\0CD"), 5);
    EXPECT_EQ(withNul.Scan(Bytes("CD"), 0), 0);
    EXPECT_EQ(withNul.Scan(Bytes("CD"), 3), 5);

    // Bytes behind the data stay in the block but are no part of it.
    CBuffer trimmed;
    trimmed.Write(Bytes("XYZXYZ"), 6);
    unsigned char out[3];
    // This leaves XYZ as the data. If the old bytes still follow it, a search running past the
    // data end would find ZX across the border at index 2.
    trimmed.Read(out, 3, 1);
    EXPECT_EQ(trimmed.Scan(Bytes("XYZ"), 0), 3);
    EXPECT_EQ(trimmed.Scan(Bytes("ZX"), 0), 0);
}

TEST(CBufferTest, ClearBufferKeepsTheCapacity)
{
    ProbedBuffer buffer;
    Fill(buffer, 4096);
    buffer.ClearBuffer();
    EXPECT_EQ(buffer.GetBufferLen(), 0u);
    EXPECT_EQ(buffer.GetMemSize(), 4096u);

    ProbedBuffer fresh;
    // Clearing a buffer that has no block gives it one of the smallest size, unlike construction.
    fresh.ClearBuffer();
    EXPECT_EQ(fresh.GetBufferLen(), 0u);
    EXPECT_EQ(fresh.GetMemSize(), 1024u);
}

TEST(CBufferTest, CopiesAreIndependent)
{
    ProbedBuffer source;
    Fill(source, 3000, 's');
    source.Write(Bytes("end"), 3);

    ProbedBuffer copied;
    // Copy has to replace this text, not append to it.
    copied.Write(Bytes("old"), 3);
    copied.Copy(source);
    ProbedBuffer assigned;
    assigned = source;
    ProbedBuffer constructed(&source);

    for (ProbedBuffer* copy : {&copied, &assigned, &constructed}) {
        EXPECT_EQ(Data(*copy), Data(source));
        // A copy may keep a larger block than its source, so only the lower bound is checked.
        EXPECT_GE(copy->GetMemSize(), source.GetMemSize());
        EXPECT_NE(copy->GetBuffer(0), source.GetBuffer(0));
    }
    // 3003 + 4 bytes still fit the 3072-byte block, so the source writes in place. A copy that
    // shared the block or the length would change with it.
    source.Write(Bytes("more"), 4);
    *copied.GetBuffer(0) = 'c';
    EXPECT_EQ(assigned.GetBufferLen(), 3003u);
    EXPECT_EQ(*source.GetBuffer(0), 's');
    EXPECT_EQ(*constructed.GetBuffer(0), 's');
}

TEST(CBufferTest, CopyOfAnEmptyBufferGivesAnEmptyBlock)
{
    ProbedBuffer empty;
    ProbedBuffer target;
    Fill(target, 5000);
    // The target keeps its own 5120 bytes. The buffer below had no block and gets one of 1024,
    // although the source has none either.
    target.Copy(empty);
    EXPECT_EQ(target.GetBufferLen(), 0u);
    EXPECT_EQ(target.GetMemSize(), 5120u);

    ProbedBuffer fresh;
    fresh = empty;
    EXPECT_EQ(fresh.GetBufferLen(), 0u);
    EXPECT_EQ(fresh.GetMemSize(), 1024u);
}

// A copy that emptied or released the target before reading the source would lose the data here,
// because both are the same object.
TEST(CBufferTest, CopyOntoItselfLeavesTheData)
{
    CBuffer buffer;
    buffer.Write(Bytes("same"), 4);
    CBuffer& alias = buffer;
    buffer = alias;
    buffer.Copy(alias);
    EXPECT_EQ(Data(buffer), "same");
}

TEST(CBufferTest, ReAllocateAndDeAllocateFollowTheirThresholds)
{
    ProbedBuffer buffer;
    // 1500 bytes give a capacity of 2048, and the calls below build on each other.
    // ReAllocateBuffer(2049) raises it to 3072, so DeAllocateBuffer(1500), which rounds to 2048,
    // is then below the capacity and returns 0.
    Fill(buffer, 1500);
    EXPECT_EQ(buffer.ReAllocateBuffer(100), 0u) << "below the capacity";
    EXPECT_EQ(buffer.ReAllocateBuffer(2048), 2048u) << "equal: a fresh block of that size";
    EXPECT_EQ(buffer.ReAllocateBuffer(2049), 3072u);
    EXPECT_EQ(buffer.DeAllocateBuffer(1000), 0u) << "below the data length";
    EXPECT_EQ(buffer.DeAllocateBuffer(1500), 0u) << "block size below the capacity";
    EXPECT_EQ(buffer.DeAllocateBuffer(3072), 3072u);
    EXPECT_EQ(buffer.GetBufferLen(), 1500u);
    EXPECT_EQ(buffer.GetMemSize(), 3072u);
}

// One writer and one reader at once through Write and Read: every byte arrives, in order.
TEST(CBufferTest, OneWriterAndOneReaderShareABuffer)
{
    CBuffer buffer;
    const unsigned int total = 200000;
    std::thread writer([&] {
        unsigned char chunk[97];
        for (unsigned int sent = 0; sent < total;) {
            const unsigned int n = std::min<unsigned int>(sizeof chunk, total - sent);
            // The byte value follows from the position in the whole stream, so the reader can
            // check order without knowing chunk borders. Chunks of 97 and reads of 512 do not line
            // up, and the last chunk has 83 bytes.
            for (unsigned int i = 0; i < n; ++i)
                chunk[i] = static_cast<unsigned char>((sent + i) % 251);
            buffer.Write(chunk, n);
            sent += n;
        }
    });
    unsigned int received = 0;
    bool inOrder = true;
    unsigned char out[512];
    while (received < total) {
        // Before the first chunk there is no block, and Read returns 0. Later on, 512 stays below
        // the smallest block of 1024, so the request is not refused for exceeding the capacity.
        const unsigned int n = buffer.Read(out, std::min<unsigned int>(sizeof out, total - received), 1);
        for (unsigned int i = 0; i < n; ++i)
            inOrder = inOrder && out[i] == static_cast<unsigned char>((received + i) % 251);
        received += n;
        if (n == 0)
            std::this_thread::yield();
    }
    // The thread uses locals of this test by reference and must end before they go. Destroying a
    // joinable std::thread would also terminate the process.
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(buffer.GetBufferLen(), 0u);
}
