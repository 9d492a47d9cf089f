// Packets from outside may be short, truncated or lie about their lengths. Imported data sit
// at the very end of committed memory, the packet's own blocks between inaccessible pages,
// and every buffer handed to the packet ends at an inaccessible page too: a read or write
// outside any of them faults at once.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GuardedMemory.h"
#include "HeaderBuffer.h"
#include "PacketTestSupport.h"

using nsFenwyComm::CHeaderBuffer;
using namespace packettest;

namespace {

// The largest 64-bit value. Lengths and offsets close to it make a sum such as offset + 48 wrap
// round to a small number, so a bounds check that adds before comparing would let them through.
const unsigned long long kMax = ~0ULL;
// Size of the input arena and of the output arena, in granules. ExpectImported copies up to a
// packet's whole block into the outputs, so a block under test must not outgrow them.
const unsigned long long kArenaGranules = 32;

// Reads the total from the first eight bytes, lowest byte first, counting bytes the input lacks as
// zero. The input 40 00 01 gives 0x010040, which is 65600, and an empty input gives 0.
unsigned long long ClaimedTotal(const Bytes& input)
{
    unsigned long long value = 0;
    for (size_t i = std::min<size_t>(input.size(), 8); i-- > 0;)
        value = (value << 8) | input[i];
    return value;
}

class MalformedPackets : public ::testing::Test {
protected:
    MalformedPackets()
        : blockGuard(L"Hobwick.dll"), inputs(kArenaGranules * Granule()),
          outputs(kArenaGranules * Granule())
    {
        guarded::InstallCrashReporter();
    }

    // The check sits here because a fatal assertion cannot be used in a constructor. Without the
    // guard in place the packet's blocks would have no inaccessible neighbours, and a stray access
    // could go unnoticed.
    void SetUp() override { ASSERT_TRUE(blockGuard.Installed()); }

    // The input bytes placed so that their last byte is the last accessible one.
    unsigned char* Place(const Bytes& input)
    {
        // Each call writes to the end of the same arena, so it overwrites the input placed before
        // it. A packet has to be imported before the next Place.
        unsigned char* at = inputs.At(input.size());
        // An empty vector may hand out a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (!input.empty())
            memcpy(at, input.data(), input.size());
        return at;
    }

    // A buffer of n bytes for the packet to write into, or a pointer to the guard page
    // itself when n is more than the test can give (the packet must then write nothing).
    unsigned char* Out(unsigned long long n) const
    {
        // At(0) is the address just behind the last accessible byte, so a single byte written
        // there faults.
        return outputs.At(n <= outputs.Capacity() ? n : 0);
    }

    // What the packet holds after importing input: the bytes the input carried, zeros where
    // the input ended early, and lengths that agree with the block.
    void ExpectImported(CHeaderBuffer& packet, const Bytes& input)
    {
        // A claimed total below the 48 header bytes counts as 48. The bytes in the block stay as
        // they came: a claimed 10 still reads back as 10 in the comparison below, while
        // GetBufferLen answers 48.
        const unsigned long long total = std::max(ClaimedTotal(input), 48ULL);
        const unsigned long long capacity = packet.GetMemSize();
        ASSERT_EQ(packet.GetBufferLen(), total);
        ASSERT_EQ(packet.GetBufferLen(), total) << "asking twice gives the same answer";
        ASSERT_EQ(capacity % Granule(), 0u);
        ASSERT_GE(capacity, std::max<unsigned long long>(input.size(), 48));

        const unsigned long long length = packet.ToString(nullptr, 0);
        // A total larger than the block is cut to the block. With a claim near 2^64 the text is
        // exactly capacity bytes long, and the part behind the input must be zeros.
        ASSERT_EQ(length, std::min(total, capacity));
        ASSERT_LE(length, outputs.Capacity());
        // The first call with a null buffer only measured. The copy then goes into a buffer of
        // exactly that length, so one byte too many hits the guard page.
        unsigned char* out = Out(length);
        ASSERT_EQ(packet.ToString(out, 0), length);
        for (unsigned long long i = 0; i < length; ++i)
            ASSERT_EQ(out[i], i < input.size() ? input[i] : 0) << "byte " << i;
    }

    // The read result the packet must give for n bytes at a payload offset.
    static unsigned long long ExpectedRead(CHeaderBuffer& packet, unsigned long long n,
                                           unsigned long long offset)
    {
        const unsigned long long capacity = packet.GetMemSize();
        // Testing offset > capacity first keeps the subtraction from wrapping. Once 48 bytes are
        // known to remain behind offset, offset + 48 cannot overflow either.
        if (n == 0 || offset > capacity || capacity - offset < 48)
            return 0;
        const unsigned long long at = offset + 48;
        const unsigned long long total = packet.GetBufferLen();
        // A read gives all n bytes or none, and n is compared with what remains so that no sum can
        // wrap. With a total of 61 and offset 5, at is 53: n 8 gives 8 and n 9 gives 0.
        return at <= total && n <= total - at && n <= capacity - at ? n : 0;
    }

    void ExpectRead(CHeaderBuffer& packet, unsigned long long n, unsigned long long offset)
    {
        // When the read must be refused, the packet gets the guard page as its buffer, so a
        // partial copy faults even if the returned count is right.
        const unsigned long long expected = ExpectedRead(packet, n, offset);
        ASSERT_EQ(packet.Read(expected ? Out(n) : Out(0), n, offset), expected)
            << "n " << n << " offset " << offset;
    }

    // Walks the records as a reader does, trusting every length the packet carries.
    int WalkRecords(CHeaderBuffer& packet)
    {
        // This method returns a value, which rules out fatal assertions in its own body; hence
        // EXPECT_EQ and explicit breaks. The 64 steps bound the walk when tiny lying lengths would
        // stretch it over a large block.
        int records = 0;
        unsigned long long at = 0;
        for (int step = 0; step < 64; ++step) {
            const unsigned long long got = packet.Read(Out(8), 8, at);
            EXPECT_EQ(got, ExpectedRead(packet, 8, at));
            if (got != 8)
                break;
            // Out(8) gives the same address as in the read above. The length must be taken now,
            // because the payload read below reuses the end of the arena.
            const unsigned long long length = LengthAt(Out(8));
            const unsigned long long payload = length - 8; // wraps for lying lengths
            // A length of 5 makes the payload 2^64 - 3 bytes, which the packet must refuse. The
            // read is checked before the loop decides whether the length allows another step.
            ExpectRead(packet, payload, at + 8);
            // A length includes its own 8-byte prefix, so a smaller one cannot lead to a next
            // record, and zero would stay on the spot. A huge length in the first record passes:
            // 2^64 - 3 becomes the next offset, where adding 48 would wrap to 45, and Read must
            // still answer 0.
            if (length < 8 || length > kMax - at)
                break;
            at += length;
            ++records;
        }
        return records;
    }

    guarded::ModuleBlockGuard blockGuard;
    guarded::Arena inputs;
    guarded::Arena outputs;
};

struct LyingCase {
    const char* name;
    Bytes bytes;
};

Bytes WithTotal(Bytes bytes, unsigned long long total)
{
    // Only the length field changes, not the number of bytes, so the claim and the input disagree.
    // The parameter is a copy, which leaves the caller's packet valid for further cases.
    PutLength(bytes, 0, total);
    return bytes;
}

Bytes WithRecordLength(Bytes bytes, size_t at, unsigned long long length)
{
    // The offset counts from the start of the packet, header included. In the valid packet 48 is
    // the first record and 61 the second, since "alpha" takes 8 + 5 bytes.
    PutLength(bytes, at, length);
    return bytes;
}

Bytes Truncated(Bytes bytes, size_t n)
{
    bytes.resize(n);
    return bytes;
}

// Fills a block with non-zero bytes that a later, shorter packet must not show.
Bytes StalePacket()
{
    return MakePacket("9.9.9.9", 9, {std::string(3 * Granule(), 'S')});
}

std::vector<LyingCase> LyingCases()
{
    const Bytes valid = MakePacket("192.168.1.20", 4, {"alpha", "beta", "gamma"});
    const Bytes big = MakePacket("10.1.1.1", 1, {std::string(70000, 'b'), "tail"});
    // The cases step over the limits one at a time: the field, the header, a record, the input,
    // the block and the 64-bit range. Where the total is one past the input, the extra byte must
    // read as zero.
    return {
        {"valid", valid},
        {"empty input", {}},
        {"shorter than the length field", {0x40, 0x00, 0x01}},
        {"shorter than the header", Truncated(valid, 30)},
        {"truncated inside a record", Truncated(valid, valid.size() - 3)},
        {"truncated big packet", Truncated(big, 66000)},
        {"total below the header", WithTotal(valid, 10)},
        {"total of zero", WithTotal(valid, 0)},
        {"total just past the input", WithTotal(valid, valid.size() + 1)},
        {"total past the block", WithTotal(valid, 2 * Granule() + 5)},
        {"total near 2^64", WithTotal(valid, kMax - 3)},
        {"record length of zero", WithRecordLength(valid, 48, 0)},
        {"record length below its prefix", WithRecordLength(valid, 48, 5)},
        {"record length past the data", WithRecordLength(valid, 48, 1000)},
        {"record length past the block", WithRecordLength(valid, 61, Granule())},
        {"record length near 2^64", WithRecordLength(valid, 48, kMax - 2)},
        {"big packet with a lying total", WithTotal(big, 100)},
    };
}

} // namespace

TEST_F(MalformedPackets, LyingPacketsStayInsideTheirBlocks)
{
    CHeaderBuffer reused;
    const Bytes stale = StalePacket();
    // The block starts out full of old bytes, so a later short import that fails to clear the rest
    // shows an 'S' where ExpectImported wants zero.
    reused.FromString(Place(stale), stale.size());
    for (const LyingCase& c : LyingCases()) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE shows up only with failed assertions; the crash context names the case when
        // an access faults instead.
        guarded::SetCrashContext(c.name);
        unsigned char* input = Place(c.bytes);

        CHeaderBuffer constructed(input, static_cast<int>(c.bytes.size()));
        ASSERT_EQ(reused.FromString(input, c.bytes.size()), c.bytes.size());
        // The same input goes through a fresh block and a used one, since leftovers and an already
        // grown block exist only in the second.
        for (CHeaderBuffer* packet : {&constructed, &reused}) {
            ExpectImported(*packet, c.bytes);
            WalkRecords(*packet);
        }
        // The packet may still be worked on: all of it stays in the block.
        reused.Write(input, std::min<size_t>(c.bytes.size(), 20), 0);
        reused.ResetPtr();
        reused.Write(input, std::min<size_t>(c.bytes.size(), 5), 0);
        // The counts taken from input never exceed its size and this buffer is exactly 16 bytes,
        // so a fault during these edits comes from the packet and not from the test's arguments.
        reused.Cut(Out(16), 16, 3);
        reused.Insert(input, std::min<size_t>(c.bytes.size(), 7), 0);
        const unsigned long long length = reused.ToString(nullptr, 0);
        EXPECT_LE(length, reused.GetMemSize());
        EXPECT_EQ(reused.ToString(Out(length), 0), length);
    }
    guarded::SetCrashContext("");
}

namespace {

// One malformed packet of a random kind.
class PacketMaker {
public:
    // Every choice is drawn from this one generator, so the printed seed repeats the run, given
    // the same standard library: the standard does not fix how distributions map the numbers.
    explicit PacketMaker(unsigned long long seed) : m_random(seed) {}

    Bytes Make(std::string& kind)
    {
        switch (Below(6)) {
        case 0:
            kind = "random bytes";
            return RandomBytes(Below(4) == 0 ? Below(3 * Granule()) : Below(300));
        case 1:
            kind = "truncated";
            return TruncatedAnywhere(ValidPacket());
        case 2:
            kind = "lying total";
            return WithTotal(ValidPacket(), LyingLength());
        case 3:
            kind = "lying record length";
            return LyingRecord(ValidPacket());
        case 4:
            kind = "flipped bytes";
            return Flipped(ValidPacket());
        default:
            kind = "lying total and record, truncated";
            // Truncation comes last because both lengths need their eight bytes present when they
            // are written.
            return TruncatedAnywhere(LyingRecord(WithTotal(ValidPacket(), LyingLength())));
        }
    }

    unsigned long long Below(unsigned long long n)
    {
        // The result lies below n, and 0 stands in for an empty range, where n - 1 would wrap to
        // the largest value.
        return n ? std::uniform_int_distribution<unsigned long long>(0, n - 1)(m_random) : 0;
    }

    // Counts and offsets around every boundary that matters, and far past them.
    unsigned long long AnyCount()
    {
        switch (Below(5)) {
        case 0: return Below(64);
        case 1: return Below(2 * Granule());
        // Gives Granule() - 56 to Granule() - 41. As a payload offset, with the 48 header bytes
        // added, that lands from 8 bytes before the end of a granule to 7 bytes after it.
        case 2: return Granule() - 48 + Below(16) - 8;
        case 3: return kMax - Below(100);
        default: return m_random();
        }
    }

private:
    Bytes RandomBytes(size_t n)
    {
        Bytes bytes(n);
        for (auto& b : bytes)
            b = static_cast<unsigned char>(m_random());
        return bytes;
    }

    Bytes ValidPacket()
    {
        std::vector<std::string> records(Below(6));
        for (auto& record : records)
            record.assign(Below(8) == 0 ? Below(Granule()) : Below(40), 'a' + Below(26));
        return MakePacket(std::to_string(Below(256)) + ".0.0.1", Below(256), records);
    }

    unsigned long long LyingLength()
    {
        return Below(2) ? AnyCount() : Below(100);
    }

    Bytes TruncatedAnywhere(Bytes bytes)
    {
        // The + 1 lets the result be anything from empty to the whole packet.
        bytes.resize(Below(bytes.size() + 1));
        return bytes;
    }

    Bytes LyingRecord(Bytes bytes)
    {
        // A record start of the valid layout, or any offset behind the header.
        if (bytes.size() >= 56) {
            size_t at = 48;
            const size_t skip = Below(4);
            for (size_t i = 0; i < skip && at + 8 <= bytes.size(); ++i)
                at += std::max<unsigned long long>(LengthAt(bytes.data() + at), 8);
            // Skipping may have reached the end of the packet. The fallback stays within 48 to
            // size - 8, so the eight bytes fit: a 56-byte packet leaves just 48.
            if (at + 8 > bytes.size())
                at = 48 + Below(bytes.size() - 55);
            PutLength(bytes, at, LyingLength());
        }
        return bytes;
    }

    Bytes Flipped(Bytes bytes)
    {
        const unsigned long long flips = 1 + Below(8);
        // The mask is 1 to 255, never 0, so each flip really changes its byte.
        for (unsigned long long i = 0; i < flips && !bytes.empty(); ++i)
            bytes[Below(bytes.size())] ^= static_cast<unsigned char>(1 + Below(255));
        return bytes;
    }

    std::mt19937_64 m_random;
};

} // namespace

TEST_F(MalformedPackets, ThousandsOfRandomPacketsStayInsideTheirBlocks)
{
    const unsigned long long seed = 0x4C41524B2026ULL;
    const int cases = 20000;
    printf("seed %llu, %d packets\n", seed, cases);
    PacketMaker maker(seed);
    char context[256];
    const DWORD started = GetTickCount();
    {
        // The inner scope destroys this packet before the count of live blocks is checked at the
        // end.
        CHeaderBuffer reused;
        for (int i = 0; i < cases; ++i) {
            std::string kind;
            const Bytes bytes = maker.Make(kind);
            snprintf(context, sizeof context, "case %d (%s, %zu bytes), seed %llu", i,
                     kind.c_str(), bytes.size(), seed);
            guarded::SetCrashContext(context);
            SCOPED_TRACE(context);
            unsigned char* input = Place(bytes);
            // Lying lengths make the block grow step by step; keep it within the arenas.
            if (reused.GetMemSize() > kArenaGranules / 2 * Granule())
                reused.ClearBuffer();

            ASSERT_EQ(reused.FromString(input, bytes.size()), bytes.size());
            ExpectImported(reused, bytes);
            WalkRecords(reused);
            if (i % 8 == 0) {
                CHeaderBuffer constructed(input, static_cast<int>(bytes.size()));
                ExpectImported(constructed, bytes);
                WalkRecords(constructed);
            }

            for (int op = 0; op < 6; ++op) {
                const unsigned long long n = maker.AnyCount();
                const unsigned long long offset = maker.AnyCount();
                const unsigned long long operation = maker.Below(7);
                snprintf(context, sizeof context,
                         "case %d (%s, %zu bytes), operation %llu (n %llu, offset %llu), seed %llu",
                         i, kind.c_str(), bytes.size(), operation, n, offset, seed);
                switch (operation) {
                case 0:
                    ExpectRead(reused, n, offset);
                    break;
                case 1: {
                    const unsigned long long written = reused.Write(
                        input, std::min<unsigned long long>(bytes.size(), maker.Below(100)),
                        maker.Below(3) ? maker.Below(100) : n);
                    ASSERT_LE(written, bytes.size());
                    break;
                }
                case 2:
                    reused.Cut(n <= outputs.Capacity() ? Out(n) : nullptr, n, offset);
                    break;
                case 3:
                    // The position ranges from 0 to 15 bytes past the payload, which is what
                    // ToString counts from byte 48 on.
                    reused.Insert(input, std::min<unsigned long long>(bytes.size(), maker.Below(100)),
                                  maker.Below(reused.ToString(nullptr, 48) + 16));
                    break;
                case 4: {
                    unsigned char* position = nullptr;
                    // The cast keeps the low 32 bits, so counts near 2^64 become small negative
                    // offsets, such as -1 for kMax. A position that stays null means there is no
                    // place to check.
                    const int p = reused.Seek(position, static_cast<int>(n));
                    if (position) {
                        ASSERT_TRUE(p >= 0 &&
                                    static_cast<unsigned long long>(p) <= reused.GetMemSize());
                    }
                    break;
                }
                case 5: {
                    const int outLen = static_cast<int>(maker.Below(64));
                    unsigned char* out = Out(outLen);
                    // Replaces whatever an earlier operation left in the first byte, so a zero
                    // found there was written by GetIpAddr.
                    if (outLen >= 16)
                        out[0] = '#';
                    reused.GetIpAddr(out, outLen);
                    reused.IsMemValid();
                    // The text ends within outLen, so that it can be read as a C string.
                    if (outLen >= 16) {
                        ASSERT_NE(memchr(out, 0, std::min(outLen, 39)), nullptr);
                    }
                    break;
                }
                default: {
                    // Starts up to 99 bytes behind the block are included; ToString must answer 0
                    // for those.
                    const unsigned long long from = maker.Below(reused.GetMemSize() + 100);
                    const unsigned long long count = reused.ToString(nullptr, from);
                    ASSERT_TRUE(count == 0 || from + count <= reused.GetMemSize());
                    ASSERT_EQ(reused.ToString(Out(count), from), count);
                    break;
                }
                }
            }
            WalkRecords(reused);
            CHeaderBuffer copy(reused);
            ASSERT_EQ(copy.ToString(nullptr, 0), reused.ToString(nullptr, 0));
            // A fatal assertion inside a helper leaves only that helper, so the loop has to ask
            // and stop by itself.
            if (HasFatalFailure())
                return;
        }
    }
    guarded::SetCrashContext("");
    printf("%d packets in %lu ms, %ld guarded blocks made\n", cases, GetTickCount() - started,
           guarded::ModuleBlockGuard::BlocksMade());
    EXPECT_EQ(guarded::ModuleBlockGuard::LiveBlocks(), 0) << "every block is released";
}
