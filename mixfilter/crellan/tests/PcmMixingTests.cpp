/*
 * Checks the PCM mixing functions on plain byte vectors, with no filter graph involved. As the
 * expected values show, a pair is mixed by halving both values and adding the halves, so the sum
 * cannot overflow; past the last whole value common to both, the longer sample follows at full
 * level. Two calling patterns recur: Mix writes the result in one call from offset 0, while the
 * piecewise loops advance the offset by the bytes written until a call returns 0. Guard bytes
 * behind the capacity expose a write that goes too far.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "PcmMixing.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Outputs are prefilled with this value, so a guard byte that no longer holds it shows where
// something was written.
const unsigned char kGuard = 0xA5;

// k counts 16-bit values, not bytes, and 2 * k + 2 must not exceed the size. Copying with memcpy
// needs no alignment of the vector's storage.
std::int16_t Value16(const Bytes& bytes, std::size_t k)
{
    std::int16_t value;
    std::memcpy(&value, bytes.data() + 2 * k, 2);
    return value;
}

Bytes Samples16(std::initializer_list<std::int16_t> values)
{
    Bytes bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Mixes into a buffer of `capacity` bytes followed by guard bytes, checks that the guard
// survived, and returns what was written.
Bytes Mix(const Bytes& a, const Bytes& b, unsigned int bits, std::size_t capacity)
{
    Bytes out(capacity + 64, kGuard);
    std::size_t written =
        MixPcmPair({a.data(), a.size()}, {b.data(), b.size()}, bits, 0, out.data(), capacity);
    for (std::size_t i = capacity; i < out.size(); ++i)
        EXPECT_EQ(out[i], kGuard) << "written beyond the buffer at " << i;
    // A mix may end before the capacity. Cutting the buffer to the returned count lets the tests
    // check the written length through size().
    out.resize(written);
    return out;
}

TEST(PcmMixing, EightBitAverages)
{
    // Both values are halved, rounding down, before they are added: 255 and 255 give 127 + 127 =
    // 254, and 0 and 1 give 0 + 0 = 0. The midpoint 128 keeps its level, as 64 + 64.
    const struct {
        unsigned char a, b, expected;
    } cases[] = {
        {255, 255, 254}, {0, 1, 0}, {128, 128, 128}, {0, 0, 0}, {255, 0, 127}, {3, 3, 2},
    };
    for (const auto& c : cases) {
        Bytes out = Mix({c.a}, {c.b}, 8, 16);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.expected) << int(c.a) << " and " << int(c.b);
    }
}

TEST(PcmMixing, SixteenBitAverages)
{
    // Halving rounds towards minus infinity, not towards zero: -1 halves to -1, so -1 with -1
    // gives -2, and -1 with 1 gives -1 + 0 = -1. The extremes stay in range, since 32767 twice is
    // 16383 + 16383 = 32766.
    const struct {
        std::int16_t a, b, expected;
    } cases[] = {
        {1, 1, 0},         {-1, -1, -2},          {-1, 1, -1},    {32767, 32767, 32766},
        {-32768, -32768, -32768}, {32767, -32768, -1}, {1000, 3000, 2000}, {0, 0, 0},
    };
    for (const auto& c : cases) {
        Bytes out = Mix(Samples16({c.a}), Samples16({c.b}), 16, 16);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(Value16(out, 0), c.expected) << c.a << " and " << c.b;
    }
}

TEST(PcmMixing, LongerSampleTailFollowsUnchanged)
{
    // Both argument orders are tried because the tail must come from the longer sample wherever it
    // stands.
    for (bool firstIsLonger : {true, false}) {
        Bytes shortSample(4096);
        Bytes longSample(8192);
        for (std::size_t i = 0; i < shortSample.size(); ++i)
            shortSample[i] = static_cast<unsigned char>(i * 7);
        for (std::size_t i = 0; i < longSample.size(); ++i)
            longSample[i] = static_cast<unsigned char>(i * 13 + 1);
        Bytes out = firstIsLonger ? Mix(longSample, shortSample, 16, 176400)
                                  : Mix(shortSample, longSample, 16, 176400);
        ASSERT_EQ(out.size(), 8192u);
        // The 4096 common bytes hold 2048 values. For k = 0 the short sample has bytes 0 and 7
        // (1792) and the long one 1 and 14 (3585), so 896 + 1792 = 2688 is expected.
        for (std::size_t k = 0; k < 2048; ++k) {
            const std::int16_t expected = static_cast<std::int16_t>(
                (Value16(shortSample, k) >> 1) + (Value16(longSample, k) >> 1));
            ASSERT_EQ(Value16(out, k), expected) << k;
        }
        EXPECT_TRUE(std::equal(out.begin() + 4096, out.end(), longSample.begin() + 4096));
    }
}

TEST(PcmMixing, ZeroLengthSamplesGiveAnEmptyOutput)
{
    EXPECT_TRUE(Mix({}, {}, 16, 16).empty());
    // With a common length of zero the other sample is all tail, so it comes through unhalved.
    EXPECT_EQ(Mix({}, {1, 2, 3, 4}, 16, 16), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Mix({9, 9}, {}, 8, 16), (Bytes{9, 9}));
}

TEST(PcmMixing, OddByteCountInSixteenBitMode)
{
    // Two whole values are mixed; the fifth byte is the longer (here: second) sample's.
    Bytes a = {0x10, 0x00, 0x20, 0x00, 0x77};
    Bytes b = {0x30, 0x00, 0x40, 0x00, 0x99};
    EXPECT_EQ(Mix(a, b, 16, 16), (Bytes{0x20, 0x00, 0x30, 0x00, 0x99}));
    // Common length 3: one value mixed, then the longer sample from byte 2 on.
    Bytes c = {0x10, 0x00, 0x55};
    // The odd third byte of the shorter sample is dropped: 0x10 and 0x30 mix to 0x08 + 0x18 =
    // 0x20, and byte 2 is 0x66 from d, not 0x55 from c.
    Bytes d = {0x30, 0x00, 0x66, 0x01, 0x02};
    EXPECT_EQ(Mix(c, d, 16, 16), (Bytes{0x20, 0x00, 0x66, 0x01, 0x02}));
}

TEST(PcmMixing, OtherWidthsWriteNothing)
{
    // Passing the longer sample would stand one input in for the mix of both.
    Bytes a = {1, 2, 3, 4, 5, 6};
    Bytes b = {9, 9, 9};
    for (unsigned int bits : {0u, 4u, 24u, 32u}) {
        EXPECT_TRUE(Mix(a, b, bits, 16).empty()) << bits;
        EXPECT_TRUE(Mix(b, a, bits, 16).empty()) << bits;
    }
}

TEST(PcmMixing, NeverWritesBeyondTheCapacity)
{
    Bytes a(100, 200);
    Bytes b(60, 100);
    const struct {
        unsigned int bits;
        std::size_t capacity;
    } cases[] = {{8, 0}, {8, 1}, {8, 59}, {8, 60}, {8, 99}, {16, 0}, {16, 1}, {16, 61}};
    for (const auto& c : cases) {
        Bytes out = Mix(a, b, c.bits, c.capacity);
        EXPECT_EQ(out.size(), c.capacity) << c.bits << " bits, capacity " << c.capacity;
    }
    Bytes out = Mix(a, b, 8, 80);
    // Byte 59 is the last one mixed, 200 / 2 + 100 / 2 = 150; byte 60 is the first of the tail and
    // keeps its 200.
    EXPECT_EQ(out[59], 150);
    EXPECT_EQ(out[60], 200);
}

// A result written piece by piece, in buffers of any size, equals the result written whole,
// even where a piece ends in the middle of a 16-bit value.
TEST(PcmMixing, PiecesMakeUpTheWhole)
{
    // In 16-bit mode the 9 common bytes give four mixed values, and b supplies bytes 8 to 10. The
    // last pair, 0xAA33 and 0xBB44, halves to 0xD519 and 0xDDA2 and adds up to 0xB2BB. Its low
    // byte depends on the low bit of 0xBB, so even a one-byte piece has to be computed from the
    // whole value.
    const Bytes a = {0x10, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0x33, 0xAA, 0x55};
    const Bytes b = {0x30, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x44, 0xBB, 0x66, 0x99, 0x77};
    for (unsigned int bits : {8u, 16u}) {
        const Bytes whole = Mix(a, b, bits, 64);
        ASSERT_EQ(whole.size(), b.size());
        for (std::size_t piece : {1u, 2u, 3u, 4u, 5u, 11u}) {
            Bytes joined;
            std::size_t offset = 0;
            for (;;) {
                Bytes out(piece + 8, kGuard);
                const std::size_t written = MixPcmPair({a.data(), a.size()}, {b.data(), b.size()},
                                                       bits, offset, out.data(), piece);
                EXPECT_EQ(out[piece], kGuard);
                // Zero marks the end of the result, as the capacity here is at least 1.
                if (written == 0)
                    break;
                joined.insert(joined.end(), out.begin(), out.begin() + written);
                offset += written;
            }
            EXPECT_EQ(joined, whole) << bits << " bits in pieces of " << piece;
        }
    }
}

TEST(PcmMixing, CopyKeepsTheSampleWithinTheCapacity)
{
    Bytes sample = {1, 2, 3, 4, 5};
    const struct {
        std::size_t offset;
        std::size_t capacity;
        Bytes expected;
    } cases[] = {
        {0, 0, {}},   {0, 3, {1, 2, 3}}, {0, 5, {1, 2, 3, 4, 5}}, {0, 9, {1, 2, 3, 4, 5}},
        {3, 9, {4, 5}}, {4, 1, {5}},     {5, 9, {}},              {7, 9, {}},
    };
    for (const auto& c : cases) {
        Bytes out(c.capacity + 8, kGuard);
        std::size_t written =
            CopyPcm({sample.data(), sample.size()}, c.offset, out.data(), c.capacity);
        ASSERT_EQ(written, c.expected.size()) << c.offset << ", " << c.capacity;
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), out.begin()));
        // Checked at the returned count, not at the capacity: with offset 0 and capacity 9, byte 5
        // must be untouched although there was room for it.
        EXPECT_EQ(out[written], kGuard);
    }
    EXPECT_EQ(CopyPcm({nullptr, 0}, 0, nullptr, 0), 0u);
}

// Audio whose partner is silent is mixed with silence: the same as a mix with a block of
// silence (0 for 16 bits, 128 for 8), written whole or in pieces.
TEST(PcmMixing, AloneMixesWithSilence)
{
    Bytes sample(300);
    for (std::size_t i = 0; i < sample.size(); ++i)
        sample[i] = static_cast<unsigned char>(i * 37 + 11);
    const struct {
        unsigned int bits;
        unsigned char silence;
    } widths[] = {{8, 128}, {16, 0}};
    for (const auto& w : widths) {
        // The partner is as long as the sample, so every value is halved. An empty partner would
        // not do, because Mix would then pass the sample through at full level.
        const Bytes silence(sample.size(), w.silence);
        const Bytes expected = Mix(sample, silence, w.bits, 512);
        for (std::size_t piece : {1u, 3u, 64u, 512u}) {
            Bytes joined;
            std::size_t offset = 0;
            for (;;) {
                Bytes out(piece + 8, kGuard);
                const std::size_t written =
                    MixPcmWithSilence({sample.data(), sample.size()}, w.bits, offset, out.data(), piece);
                EXPECT_EQ(out[piece], kGuard);
                if (written == 0)
                    break;
                joined.insert(joined.end(), out.begin(), out.begin() + written);
                offset += written;
            }
            EXPECT_EQ(joined, expected) << w.bits << " bits in pieces of " << piece;
        }
    }
    const Bytes full = Samples16({1000, -1, 32767, -32768});
    Bytes halved(full.size());
    ASSERT_EQ(MixPcmWithSilence({full.data(), full.size()}, 16, 0, halved.data(), halved.size()),
              full.size());
    EXPECT_EQ(halved, Samples16({500, -1, 16383, -16384})) << "half of each value, rounded down";
    // An unsupported width returns 0 before the output is touched, so a null buffer is acceptable
    // here.
    EXPECT_EQ(MixPcmWithSilence({full.data(), full.size()}, 24, 0, nullptr, 0), 0u);
}

} // namespace
