/*
 * Tests CHeaderBuffer, a packet with a 48-byte header (8 bytes total length, 39 bytes address
 * text, a type byte) and records behind it, each led by an 8-byte length that counts itself. Many
 * tests build a packet through the class, take its bytes with ToString and compare them with those
 * of MakePacket. Records walks the payload through Read. Offsets for Read, Cut and Insert count
 * from the payload, those for ToString from the packet start. The tables assume that a granule,
 * the unit of the block size, is 65536 bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HeaderBuffer.h"
#include "PacketTestSupport.h"

using nsFenwyComm::CHeaderBuffer;
using namespace packettest;

namespace {

// Only drops the const for the parameter type, so the result may go only to parameters that the
// callee reads from.
unsigned char* U(const char* text)
{
    return reinterpret_cast<unsigned char*>(const_cast<char*>(text));
}

// With a null target ToString just returns the size needed, so the first call sizes the vector and
// the second fills it.
Bytes Export(CHeaderBuffer& packet)
{
    Bytes bytes(packet.ToString(nullptr, 0));
    packet.ToString(bytes.data(), 0);
    return bytes;
}

// Reads the records the way a user of the class does: the 8-byte length, then the payload.
std::vector<std::string> Records(CHeaderBuffer& packet)
{
    std::vector<std::string> records;
    // Relies on a total length of at least 48, which even an empty packet has; a smaller one would
    // wrap around.
    const unsigned long long payload = packet.GetBufferLen() - 48;
    for (unsigned long long at = 0; at < payload;) {
        unsigned char prefix[8];
        if (packet.Read(prefix, 8, at) != 8)
            break;
        const unsigned long long length = LengthAt(prefix);
        // A length below 8 cannot hold its own prefix, and 0 would keep the loop in place for
        // good. The upper limit is written as a subtraction, which cannot wrap because at is below
        // payload here. A bad record ends the walk, so the caller sees a shorter list.
        if (length < 8 || length > payload - at)
            break;
        std::string record(length - 8, '\0');
        if (length > 8 &&
            packet.Read(reinterpret_cast<unsigned char*>(&record[0]), length - 8, at + 8) !=
                length - 8)
            break;
        records.push_back(record);
        at += length;
    }
    return records;
}

std::string Address(CHeaderBuffer& packet)
{
    // One byte more than the 39 asked for, so a zero stays at the end even if the whole field is
    // filled.
    unsigned char field[40] = {};
    packet.GetIpAddr(field, 39);
    return std::string(reinterpret_cast<const char*>(field));
}

unsigned char Type(CHeaderBuffer& packet)
{
    // The start value differs from the types used in the tests, so a GetBufType that stored
    // nothing would be noticed.
    unsigned char type = 0xEE;
    packet.GetBufType(type);
    return type;
}

} // namespace

// Unlike a new CBuffer, a new packet has its block at once, because the header must exist. It is
// not valid until an address has been set.
TEST(CHeaderBufferTest, NewPacketIsAnEmptyHeaderInOneGranule)
{
    CHeaderBuffer packet;
    EXPECT_EQ(packet.GetBufferLen(), 48u);
    EXPECT_EQ(packet.GetMemSize(), Granule());
    EXPECT_FALSE(packet.IsMemValid());
    EXPECT_EQ(Type(packet), 0);
    EXPECT_EQ(Export(packet), MakePacket("", 0, {}));
}

TEST(CHeaderBufferTest, WriteAppendsALengthPrefixedRecord)
{
    CHeaderBuffer packet;
    EXPECT_EQ(packet.Write(U("hello"), 5, 0), 5u);
    // 48 header bytes, 8 for the prefix and 5 for the text. The prefix itself says 13, lowest byte
    // first.
    EXPECT_EQ(packet.GetBufferLen(), 61u);
    const unsigned char* bytes = packet.getbuffer(0);
    const unsigned char prefix[8] = {13, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(bytes + 48, prefix, 8), 0);
    EXPECT_EQ(memcmp(bytes + 56, "hello", 5), 0);
    unsigned char out[8];
    EXPECT_EQ(packet.Read(out, 8, 0), 8u);
    EXPECT_EQ(LengthAt(out), 13u);
    // The two accessors differ in origin: getbuffer counts from the start of the block, GetBuffer
    // from the payload.
    EXPECT_EQ(packet.GetBuffer(0), bytes + 48);
}

TEST(CHeaderBufferTest, LayoutByteForByte)
{
    CHeaderBuffer packet;
    packet.SetIpAddr(U("192.168.0.1"));
    packet.SetBufType(7);
    packet.Write(U("hello"), 5, 0);
    packet.Write(U("ab"), 2, 0);
    // A count of 0 with a non-null pointer still appends a record, made of the prefix alone. The x
    // is not stored.
    packet.Write(U("x"), 0, 0);

    // The total is 48 + 13 + 10 + 8 = 79. The bytes are spelled out by hand, so that MakePacket,
    // which other tests compare with, is itself checked against them at the end.
    const Bytes expected = {
        // total length 79
        79, 0, 0, 0, 0, 0, 0, 0,
        // address text, 39 bytes NUL-padded
        '1', '9', '2', '.', '1', '6', '8', '.', '0', '.', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        // type
        7,
        // record of 13 bytes
        13, 0, 0, 0, 0, 0, 0, 0, 'h', 'e', 'l', 'l', 'o',
        // record of 10 bytes
        10, 0, 0, 0, 0, 0, 0, 0, 'a', 'b',
        // empty record
        8, 0, 0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(Export(packet), expected);
    EXPECT_EQ(expected, MakePacket("192.168.0.1", 7, {"hello", "ab", ""}));
}

TEST(CHeaderBufferTest, RoundTripThroughToStringAndFromString)
{
    CHeaderBuffer source;
    source.SetIpAddr(U("10.0.0.254"));
    source.SetBufType(0x5A);
    // The long record takes the packet past one granule: 48 + 13 + 70008 + 8 + 12 = 70089 bytes,
    // which need two. The empty one checks that a bare prefix survives loading.
    const std::vector<std::string> records = {"first", std::string(70000, 'L'), "", "last"};
    for (const std::string& record : records)
        source.Write(U(record.c_str()), record.size(), 0);
    const Bytes bytes = Export(source);
    ASSERT_EQ(bytes, MakePacket("10.0.0.254", 0x5A, records));

    CHeaderBuffer loaded;
    Bytes copy = bytes;
    EXPECT_EQ(loaded.FromString(copy.data(), copy.size()), copy.size());
    CHeaderBuffer constructed(copy.data(), static_cast<int>(copy.size()));

    for (CHeaderBuffer* packet : {&loaded, &constructed}) {
        EXPECT_EQ(packet->GetBufferLen(), bytes.size());
        EXPECT_EQ(Address(*packet), "10.0.0.254");
        EXPECT_TRUE(packet->IsMemValid());
        EXPECT_EQ(Type(*packet), 0x5A);
        EXPECT_EQ(Records(*packet), records);
        EXPECT_EQ(Export(*packet), bytes);
        EXPECT_EQ(packet->GetMemSize(), 2 * Granule());
    }
}

// Records appended to a loaded packet go behind its records, whichever way it was loaded.
TEST(CHeaderBufferTest, AppendingToALoadedPacketKeepsItsRecords)
{
    Bytes bytes = MakePacket("1.2.3.4", 1, {"one", "two"});
    CHeaderBuffer loaded;
    loaded.FromString(bytes.data(), bytes.size());
    CHeaderBuffer constructed(bytes.data(), static_cast<int>(bytes.size()));
    for (CHeaderBuffer* packet : {&loaded, &constructed}) {
        // Loading must leave the write position behind the last record. If it stood at the first
        // one, as after ResetPtr, this write would replace "one".
        packet->Write(U("three"), 5, 0);
        EXPECT_EQ(Export(*packet), MakePacket("1.2.3.4", 1, {"one", "two", "three"}));
    }
}

// The block size is given in granules, and n is an int because the constructor takes one, which
// makes a negative count possible.
struct ConstructCase {
    int n;
    unsigned long long granules;
};

class CHeaderBufferFromBytes : public ::testing::TestWithParam<ConstructCase> {};

TEST_P(CHeaderBufferFromBytes, BlockHoldsTheBytes)
{
    const int n = GetParam().n;
    // At least one byte, so that data() is not null for counts of 0 and below; null input has its
    // own test.
    Bytes bytes(n > 0 ? n : 1, 0);
    if (n >= 48) {
        // One record of n - 56 characters gives 48 + 8 + (n - 56) = n bytes. A size from 49 to 56
        // cannot be built this way and would fail the assertion below, so table entries of 48 and
        // more must be 48 itself or above 56.
        bytes = n > 56 ? MakePacket("", 3, {std::string(n - 56, 'r')}) : MakePacket("", 3, {});
        ASSERT_EQ(bytes.size(), static_cast<size_t>(n));
    }
    CHeaderBuffer packet(bytes.data(), n);
    EXPECT_EQ(packet.GetMemSize(), GetParam().granules * Granule());
    const unsigned long long expected = n >= 48 ? n : 48;
    EXPECT_EQ(packet.GetBufferLen(), expected);
    EXPECT_EQ(packet.ToString(nullptr, 0), expected);
}

// Counts below a header give an empty packet. 65536 bytes just fill one granule, one byte more
// takes a second, and 200000 need four, as three hold only 196608.
INSTANTIATE_TEST_SUITE_P(Sizes, CHeaderBufferFromBytes,
                         ::testing::Values(ConstructCase{-5, 1}, ConstructCase{0, 1},
                                           ConstructCase{48, 1}, ConstructCase{100, 1},
                                           ConstructCase{65536, 1}, ConstructCase{65537, 2},
                                           ConstructCase{200000, 4}));

TEST(CHeaderBufferTest, NullBytesMakeAnEmptyPacket)
{
    // The count of 100 must be ignored when there are no bytes to go with it.
    CHeaderBuffer packet(nullptr, 100);
    EXPECT_EQ(Export(packet), MakePacket("", 0, {}));
    EXPECT_EQ(packet.FromString(nullptr, 10), 0u);
    EXPECT_EQ(packet.Write(nullptr, 10, 0), 0u);
    EXPECT_EQ(packet.GetBufferLen(), 48u);
}

// The text is stored first and then read back with outLen as the room available. valid is what
// IsMemValid must say after storing.
struct AddressCase {
    const char* text;
    int outLen;
    const char* result; // nullptr: out untouched
    bool valid;
};

class CHeaderBufferAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(CHeaderBufferAddress, SetAndGet)
{
    const AddressCase& c = GetParam();
    CHeaderBuffer packet;
    packet.SetIpAddr(U(c.text));
    EXPECT_EQ(packet.IsMemValid(), c.valid);
    // One case passes an outLen of 100, more than the 64 bytes here. It relies on GetIpAddr
    // writing no more than the 39 bytes of the field.
    std::vector<unsigned char> out(64, '#');
    packet.GetIpAddr(out.data(), c.outLen);
    if (!c.result) {
        EXPECT_EQ(out, std::vector<unsigned char>(64, '#'));
        return;
    }
    const size_t copied = std::min(c.outLen, 39);
    // strnlen gives back its limit if it meets no NUL, so the strict comparison below fails for a
    // text without an end.
    const size_t length = strnlen(reinterpret_cast<const char*>(out.data()), copied);
    EXPECT_LT(length, copied) << "the text ends within outLen";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), length), c.result);
    EXPECT_EQ(out[copied], '#') << "at most 39 bytes and at most outLen";
}

// Adding to the pointer gives shorter texts: k40 + 1 has 39 characters, k40 + 2 has 38 and k40 +
// 21 has 19.
const char k40[] = "1234567890123456789012345678901234567890";

// An outLen of 15 leaves the target untouched, while 16 is enough. The field holds 38 characters
// and a NUL: a text of 38 is valid, one of 39 or 40 comes back cut to 38 and does not count as
// valid. The last case stores 19 characters and gets 15 of them with an outLen of 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, CHeaderBufferAddress,
    ::testing::Values(AddressCase{"192.168.0.1", 16, "192.168.0.1", true},
                      AddressCase{"192.168.0.1", 15, nullptr, true},
                      AddressCase{"192.168.0.1", 100, "192.168.0.1", true},
                      AddressCase{"", 16, "", false},
                      AddressCase{k40 + 2, 39, k40 + 2, true},  // 38 bytes and the NUL
                      AddressCase{k40 + 1, 39, "23456789012345678901234567890123456789", false},
                      AddressCase{k40, 64, "12345678901234567890123456789012345678", false},
                      // A text longer than outLen is cut to outLen - 1 bytes and its NUL.
                      AddressCase{k40 + 21, 16, "234567890123456", true}));

TEST(CHeaderBufferTest, SetIpAddrClearsTheOldText)
{
    CHeaderBuffer packet;
    packet.SetIpAddr(U("255.255.255.255"));
    packet.SetIpAddr(U("1.1.1.1"));
    EXPECT_EQ(Address(packet), "1.1.1.1");
    // Null is ignored and does not clear the address.
    packet.SetIpAddr(nullptr);
    EXPECT_EQ(Address(packet), "1.1.1.1");
}

TEST(CHeaderBufferTest, TypeByteLeavesTheLengthAlone)
{
    CHeaderBuffer packet;
    packet.Write(U("abc"), 3, 0);
    packet.SetBufType(7);
    // The type is the last header byte, 8 + 39 = 47. The length stays at 48 + 8 + 3 = 59.
    EXPECT_EQ(packet.getbuffer(0)[47], 7);
    EXPECT_EQ(Type(packet), 7);
    EXPECT_EQ(packet.GetBufferLen(), 59u);
}

struct ToStringCase {
    unsigned long long offset;
    unsigned long long result;
};

class CHeaderBufferToString : public ::testing::TestWithParam<ToStringCase> {};

// The sizing call with null and the copying call must agree for each offset, or a caller would
// allocate the wrong size.
TEST_P(CHeaderBufferToString, CopiesFromAPacketOffsetToTheEnd)
{
    CHeaderBuffer packet;
    packet.Write(U("hello"), 5, 0); // total 61
    EXPECT_EQ(packet.ToString(nullptr, GetParam().offset), GetParam().result);
    std::vector<unsigned char> out(100, '#');
    EXPECT_EQ(packet.ToString(out.data(), GetParam().offset), GetParam().result);
    const Bytes whole = MakePacket("", 0, {"hello"});
    for (unsigned long long i = 0; i < GetParam().result; ++i)
        ASSERT_EQ(out[i], whole[GetParam().offset + i]);
    EXPECT_EQ(out[GetParam().result], '#');
}

// Offset 61 is the packet's end and gives nothing. For 62 and ~0 a plain length minus offset would
// wrap to a huge count, so they must give 0 as well.
INSTANTIATE_TEST_SUITE_P(Offsets, CHeaderBufferToString,
                         ::testing::Values(ToStringCase{0, 61}, ToStringCase{48, 13},
                                           ToStringCase{60, 1}, ToStringCase{61, 0},
                                           ToStringCase{62, 0}, ToStringCase{~0ULL, 0}));

// The offset counts from the payload, and its first 8 bytes are the record's prefix. Read gives
// the whole count or nothing; unlike CBuffer::Read it does not cut a request that is too long.
struct ReadCase {
    unsigned long long n;
    unsigned long long offset;
    unsigned long long result;
};

class CHeaderBufferRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CHeaderBufferRead, StaysWithinThePacket)
{
    CHeaderBuffer packet;
    packet.Write(U("hello"), 5, 0); // total 61, one granule
    std::vector<unsigned char> out(70000, '#');
    EXPECT_EQ(packet.Read(out.data(), GetParam().n, GetParam().offset), GetParam().result);
    if (GetParam().result == 0) {
        EXPECT_EQ(out[0], '#');
    }
}

// The payload has 61 - 48 = 13 bytes. The last two cases wrap in 64 bits: for a count of 8 at ~0 -
// 20, header, offset and count add up to 35, which looks like a place inside the packet.
INSTANTIATE_TEST_SUITE_P(
    Cases, CHeaderBufferRead,
    ::testing::Values(ReadCase{5, 8, 5}, ReadCase{0, 0, 0}, ReadCase{13, 0, 13},
                      ReadCase{1, 12, 1},          // the packet's last byte
                      ReadCase{14, 0, 0},          // one byte past the packet's end
                      ReadCase{1, 13, 0}, ReadCase{61, 0, 0},
                      ReadCase{62, 0, 0},          // above the total length
                      ReadCase{40, 200, 0},        // behind the length, within the block
                      ReadCase{10, 65536 - 58, 0},
                      ReadCase{10, 65536 - 57, 0}, // reaches past the block
                      ReadCase{8, ~0ULL - 20, 0}, ReadCase{~0ULL, 0, 0}));

// A smaller packet loaded over a larger one: the larger one's bytes are still in the block
// behind the new packet's end, and no read may hand them back.
TEST(CHeaderBufferTest, ReadNeverReachesAnEarlierPacket)
{
    CHeaderBuffer packet;
    Bytes earlier(200, 0xAB);
    // The first 8 bytes must hold the total length, or these filler bytes would be taken for it.
    PutLength(earlier, 0, earlier.size());
    ASSERT_EQ(packet.FromString(earlier.data(), earlier.size()), earlier.size());
    Bytes later(58, 0x11);
    PutLength(later, 0, later.size());
    ASSERT_EQ(packet.FromString(later.data(), later.size()), later.size());

    std::vector<unsigned char> out(16, '#');
    // Payload offset 58 is byte 106 of the block: behind the 58 bytes of the new packet, but
    // within the 200 of the earlier one.
    EXPECT_EQ(packet.Read(out.data(), 16, 58), 0u);
    EXPECT_EQ(packet.Read(out.data(), 16, 0), 0u); // 10 payload bytes only
    EXPECT_EQ(out, std::vector<unsigned char>(16, '#'));
    EXPECT_EQ(packet.Read(out.data(), 10, 0), 10u);
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 10),
              std::vector<unsigned char>(10, 0x11));
}

TEST(CHeaderBufferTest, CutRemovesPayloadBytes)
{
    CHeaderBuffer packet;
    packet.Write(U("hello"), 5, 0);
    unsigned char out[13] = {};
    // Cut returns false here, where the bytes are removed, and also below for requests it refuses.
    // The length is what tells the two apart.
    EXPECT_FALSE(packet.Cut(out, 13, 0));
    EXPECT_EQ(packet.GetBufferLen(), 48u);
    EXPECT_EQ(LengthAt(out), 13u);
    EXPECT_EQ(memcmp(out + 8, "hello", 5), 0);

    packet.Write(U("one"), 3, 0);
    packet.Write(U("two"), 3, 0);
    packet.Write(U("three"), 5, 0);
    // Each record of three letters takes 11 bytes, so the second one starts at 11 and is 11 long.
    // Cutting anything but whole records would leave a prefix that no longer fits its data.
    EXPECT_FALSE(packet.Cut(out, 11, 11));
    EXPECT_EQ(Records(packet), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(memcmp(out + 8, "two", 3), 0);
    // The write position has to move back with the data, or this record would land behind a gap.
    packet.Write(U("four"), 4, 0);
    EXPECT_EQ(Export(packet), MakePacket("", 0, {"one", "three", "four"}));
}

TEST(CHeaderBufferTest, CutIsLimitedToThePayload)
{
    CHeaderBuffer packet;
    packet.Write(U("abc"), 3, 0); // payload 11
    std::vector<unsigned char> out(64, '#');
    // From offset 5 only 6 of the 11 payload bytes are left, so 50 is cut to 6 and the total
    // becomes 53.
    packet.Cut(out.data(), 50, 5);
    EXPECT_EQ(packet.GetBufferLen(), 53u);
    EXPECT_EQ(out[6], '#') << "only the 6 payload bytes from offset 5 are copied";
    packet.Cut(out.data(), 10, 30); // offset behind the payload: nothing
    EXPECT_EQ(packet.GetBufferLen(), 53u);
    EXPECT_FALSE(packet.Cut(out.data(), 10, Granule())); // beyond the capacity
    // Count plus offset wraps to 0 here and must not pass for a small request.
    EXPECT_FALSE(packet.Cut(out.data(), ~0ULL, 1));
    EXPECT_EQ(packet.GetBufferLen(), 53u);
}

TEST(CHeaderBufferTest, CutShrinksTheBlock)
{
    CHeaderBuffer packet;
    const std::string big(100000, 'b');
    packet.Write(U(big.c_str()), big.size(), 0);
    packet.Write(U("small"), 5, 0);
    ASSERT_EQ(packet.GetMemSize(), 2 * Granule());
    // A null target drops the bytes without copying them. Of 100069 bytes 61 are left, which fit
    // one granule again.
    packet.Cut(nullptr, big.size() + 8, 0);
    EXPECT_EQ(packet.GetMemSize(), Granule());
    EXPECT_EQ(Records(packet), std::vector<std::string>{"small"});
}

TEST(CHeaderBufferTest, InsertPutsARecordAtAPayloadOffset)
{
    CHeaderBuffer packet;
    packet.SetBufType(2);
    packet.Write(U("one"), 3, 0);
    packet.Write(U("three"), 5, 0);
    // 11 is the border behind "one", 8 + 3 bytes. An offset inside a record would split it, since
    // the new record goes exactly there.
    EXPECT_EQ(packet.Insert(U("two"), 3, 11), 3u);
    EXPECT_EQ(packet.Insert(U("zero"), 4, 0), 4u);
    // Inserting must carry the write position along, so that this record still goes to the end.
    packet.Write(U("four"), 4, 0);
    EXPECT_EQ(Export(packet), MakePacket("", 2, {"zero", "one", "two", "three", "four"}));
    // One byte behind the payload end is refused with 0, and so is null data.
    EXPECT_EQ(packet.Insert(U("late"), 4, packet.GetBufferLen() - 48 + 1), 0u);
    EXPECT_EQ(packet.Insert(nullptr, 4, 0), 0u);
}

TEST(CHeaderBufferTest, InsertGrowsTheBlock)
{
    CHeaderBuffer packet;
    // 48 + 8 + 65480 = 65536, so the 13 bytes inserted below cannot fit without a second granule.
    const std::string big(65480, 'b'); // fills the granule exactly
    packet.Write(U(big.c_str()), big.size(), 0);
    ASSERT_EQ(packet.GetMemSize(), Granule());
    packet.Insert(U("front"), 5, 0);
    EXPECT_EQ(packet.GetMemSize(), 2 * Granule());
    EXPECT_EQ(Records(packet), (std::vector<std::string>{"front", big}));
}

// The third argument of Write asks for room beyond the record. It may enlarge the block but must
// not show in the length or in the exported bytes.
TEST(CHeaderBufferTest, ReserveOnlyMakesRoom)
{
    CHeaderBuffer packet;
    packet.Write(U("a"), 1, 40);
    packet.Write(U("b"), 1, 1000);
    packet.Write(U("c"), 1, Granule());
    EXPECT_EQ(Export(packet), MakePacket("", 0, {"a", "b", "c"}));
    EXPECT_EQ(packet.GetMemSize(), 2 * Granule());
    // 9 record bytes plus a reserve of ~0 - 4 wrap to 4, and the next line does the same through
    // the count. Both must be refused, leaving 48 + 27 bytes.
    EXPECT_EQ(packet.Write(U("d"), 1, ~0ULL - 4), 0u);
    EXPECT_EQ(packet.Write(U("d"), ~0ULL - 4, 0), 0u);
    EXPECT_EQ(packet.GetBufferLen(), 48u + 3 * 9);
}

// Room beyond every address space (2^47 bytes and a granule, which a 32-bit SIZE_T would cut
// to one granule) is refused, and the packet stays as it was.
TEST(CHeaderBufferTest, RoomNoAddressSpaceHoldsIsRefused)
{
    CHeaderBuffer packet;
    packet.Write(U("a"), 1, 0);
    const unsigned long long beyond = (1ULL << 47) + Granule();
    EXPECT_EQ(packet.Write(U("b"), 1, beyond), 0u);
    EXPECT_EQ(packet.GetMemSize(), Granule());
    EXPECT_EQ(Export(packet), MakePacket("", 0, {"a"}));
}

// After ResetPtr each Write replaces one record, from the first on, whatever the sizes of the
// old and the new record; the records behind it follow the new one, and writes that reach
// past the last record append. The packet always parses into exactly those records.
struct OverwriteCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::vector<std::string> expected;
};

// GoogleTest finds this through the namespace of the type. Without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const OverwriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class CHeaderBufferOverwrite : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(CHeaderBufferOverwrite, WritesAfterResetPtrReplaceWholeRecords)
{
    const OverwriteCase& c = GetParam();
    CHeaderBuffer packet;
    packet.SetIpAddr(U("10.0.0.7"));
    packet.SetBufType(5);
    for (const std::string& record : c.before)
        ASSERT_EQ(packet.Write(U(record.c_str()), record.size(), 0), record.size());
    // Until here each Write appends. From here on the next one starts at the first record again.
    packet.ResetPtr();
    for (const std::string& record : c.after)
        ASSERT_EQ(packet.Write(U(record.c_str()), record.size(), 0), record.size());

    EXPECT_EQ(Records(packet), c.expected);
    const Bytes expected = MakePacket("10.0.0.7", 5, c.expected);
    EXPECT_EQ(packet.GetBufferLen(), expected.size());
    EXPECT_EQ(Export(packet), expected);
}

// In MixedSizes the record of 14 bytes takes the place of one of 9, so the rest moves back by 5.
// Then 9 bytes replace 12, and "cc" moves forward by 3. The two cases with 70000 characters do the
// same across a change of block size.
INSTANTIATE_TEST_SUITE_P(
    Records, CHeaderBufferOverwrite,
    ::testing::Values(
        OverwriteCase{"ShorterRecord", {"aaaa", "bbb"}, {"c"}, {"c", "bbb"}},
        OverwriteCase{"SameSize", {"aaa", "bbb"}, {"ccc"}, {"ccc", "bbb"}},
        OverwriteCase{"SameSizeThenPastTheEnd", {"aaa", "bbb"}, {"ccc", "ddd", "eee"}, {"ccc", "ddd", "eee"}},
        OverwriteCase{"LongerRecord", {"a", "bb", "ccc"}, {"xxxxxxxx"}, {"xxxxxxxx", "bb", "ccc"}},
        OverwriteCase{"MixedSizes", {"a", "bbbb", "cc"}, {"xxxxxx", "y"}, {"xxxxxx", "y", "cc"}},
        OverwriteCase{"EveryRecordAndOneMore", {"aaaa", "bbbb"}, {"c", "d", "e"}, {"c", "d", "e"}},
        OverwriteCase{"EmptyRecords", {"", "abc", ""}, {"wxyz", ""}, {"wxyz", "", ""}},
        OverwriteCase{"RecordLargerThanTheBlock", {"aa", "bb"}, {std::string(70000, 'g')},
                      {std::string(70000, 'g'), "bb"}},
        OverwriteCase{"SmallRecordOverALargeOne", {std::string(70000, 'g'), "tail"}, {"s"}, {"s", "tail"}}),
    [](const ::testing::TestParamInfo<OverwriteCase>& info) { return std::string(info.param.name); });

// A record whose length does not fit the packet describes nothing behind it either: the
// record written at its place replaces the rest of the packet.
TEST(CHeaderBufferTest, OverwritingARecordWithALyingLengthReplacesTheRest)
{
    // 0 and 5 are shorter than the prefix itself, 1000 reaches past the 73-byte packet, and ~0
    // would wrap if it were added to a position.
    for (unsigned long long lie : {0ULL, 5ULL, 1000ULL, ~0ULL}) {
        SCOPED_TRACE(lie);
        Bytes imported = MakePacket("1.2.3.4", 2, {"alpha", "beta"});
        // 48 is the prefix of the first record. The total length stays right, so FromString still
        // takes the packet.
        PutLength(imported, 48, lie);
        CHeaderBuffer packet;
        ASSERT_EQ(packet.FromString(imported.data(), imported.size()), imported.size());
        packet.ResetPtr();
        ASSERT_EQ(packet.Write(U("x"), 1, 0), 1u);
        EXPECT_EQ(Export(packet), MakePacket("1.2.3.4", 2, {"x"}));
    }
}

// The offset counts from the payload, but the result counts from the start of the block: 100 gives
// 148.
struct SeekCase {
    int offset;
    int result;
    bool moved;
};

class CHeaderBufferSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(CHeaderBufferSeek, SetsAPositionWithinTheBlock)
{
    CHeaderBuffer packet;
    unsigned char* position = nullptr;
    EXPECT_EQ(packet.Seek(position, GetParam().offset), GetParam().result);
    if (GetParam().moved)
        EXPECT_EQ(position, packet.getbuffer(GetParam().result));
    else
        EXPECT_EQ(position, nullptr);
}

// The range goes from the block's first byte, -48, to the point just behind its last, 65536 - 48.
// Anything outside returns 48 and leaves the pointer alone. INT_MAX is in the table because adding
// 48 to it would overflow an int.
INSTANTIATE_TEST_SUITE_P(
    Offsets, CHeaderBufferSeek,
    ::testing::Values(SeekCase{0, 48, true}, SeekCase{100, 148, true},
                      SeekCase{65536 - 48, 65536, true}, SeekCase{65536 - 47, 48, false},
                      SeekCase{-48, 0, true},
                      SeekCase{-49, 48, false}, SeekCase{INT_MAX, 48, false},
                      SeekCase{INT_MIN, 48, false}));

// Given a pointer, ResetPtr sets it to the first payload byte.
TEST(CHeaderBufferTest, ResetPtrOfAPosition)
{
    CHeaderBuffer packet;
    unsigned char* position = nullptr;
    packet.ResetPtr(position);
    EXPECT_EQ(position, packet.getbuffer(48));
}

TEST(CHeaderBufferTest, ClearBufferAfterManyRecords)
{
    CHeaderBuffer packet;
    packet.SetIpAddr(U("8.8.8.8"));
    packet.SetBufType(9);
    // 200 records of 1008 bytes and the header make 201648 bytes, four granules. ClearBuffer goes
    // back to one and also wipes address and type, whereas CBuffer keeps its block when cleared.
    const std::string record(1000, 'r');
    for (int i = 0; i < 200; ++i)
        packet.Write(U(record.c_str()), record.size(), 0);
    ASSERT_GT(packet.GetMemSize(), Granule());
    packet.ClearBuffer();
    EXPECT_EQ(packet.GetBufferLen(), 48u);
    EXPECT_EQ(packet.GetMemSize(), Granule());
    EXPECT_EQ(Export(packet), MakePacket("", 0, {}));
    EXPECT_FALSE(packet.IsMemValid());
    packet.Write(U("after"), 5, 0);
    EXPECT_EQ(Export(packet), MakePacket("", 0, {"after"}));
}

TEST(CHeaderBufferTest, CopiesAreIndependent)
{
    CHeaderBuffer source;
    source.SetIpAddr(U("127.0.0.1"));
    source.Write(U("one"), 3, 0);
    const std::string big(70000, 'b');
    source.Write(U(big.c_str()), big.size(), 0);

    CHeaderBuffer constructed(source);
    CHeaderBuffer assigned;
    assigned.Write(U("old"), 3, 0);
    assigned = source;
    CHeaderBuffer copied;
    copied.Copy(source);

    // The source changes only after all three copies are made, so a shared block would show in
    // them. It grows from 70067 to 70086 bytes and stays at two granules, which is why the sizes
    // can be compared for equality.
    source.Write(U("source only"), 11, 0);
    source.SetIpAddr(U("0.0.0.0"));
    for (CHeaderBuffer* copy : {&constructed, &assigned, &copied}) {
        EXPECT_EQ(Records(*copy), (std::vector<std::string>{"one", big}));
        EXPECT_EQ(Address(*copy), "127.0.0.1");
        EXPECT_EQ(copy->GetMemSize(), source.GetMemSize());
        // The write position must point into the copy's own block. Taken over from the source
        // unchanged, it would send this record there.
        copy->Write(U("copy"), 4, 0);
        EXPECT_EQ(Records(*copy), (std::vector<std::string>{"one", big, "copy"}));
    }
    EXPECT_EQ(Records(source), (std::vector<std::string>{"one", big, "source only"}));

    CHeaderBuffer& alias = source;
    // Copying onto itself must not release or clear the block before reading it; all three records
    // have to remain.
    source = alias;
    source.Copy(alias);
    EXPECT_EQ(Records(source).size(), 3u);
}
