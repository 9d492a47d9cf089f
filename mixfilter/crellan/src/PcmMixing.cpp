/*
 * Averages two PCM blocks, or one block with silence, into the caller's buffer. The caller asks
 * for a result piece by piece: it passes a byte offset, gets back the bytes written and adds them
 * to the offset, until 0 tells that nothing is left. No state is kept between calls, so a piece
 * may begin or end inside a 16-bit value. Bytes beyond the shorter block are copied unchanged from
 * the longer one.
 */
#include "PcmMixing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Halving each value before adding keeps the sum in range, so no sum ever needs clipping.
unsigned char AverageByte(unsigned char a, unsigned char b)
{
    // Each shift drops the lowest bit before the sum: 255 and 255 give 254, 0 and 1 give 0.
    return static_cast<unsigned char>((a >> 1) + (b >> 1));
}

// The shifts are arithmetic, so a half rounds towards minus infinity.
std::int16_t AverageValue16(const unsigned char* a, const unsigned char* b, std::size_t k)
{
    std::int16_t va;
    std::int16_t vb;
    // Copying the bytes avoids a misaligned read, since a block may start at any address.
    std::memcpy(&va, a + 2 * k, 2);
    std::memcpy(&vb, b + 2 * k, 2);
    // For example, 32767 and -32768 give 16383 - 16384 = -1.
    return static_cast<std::int16_t>((va >> 1) + (vb >> 1));
}

// The common case: whole values, in one tight pass the compiler can vectorise.
void AverageValues16(const unsigned char* a, const unsigned char* b, unsigned char* out,
                     std::size_t values)
{
    for (std::size_t k = 0; k < values; ++k) {
        const std::int16_t mixed = AverageValue16(a, b, k);
        std::memcpy(out + 2 * k, &mixed, 2);
    }
}

unsigned char ByteOfValue(std::int16_t value, std::size_t byte)
{
    unsigned char bytes[2];
    std::memcpy(bytes, &value, 2);
    return bytes[byte];
}

// Writes the averaged bytes in [begin, end) to out[0..); a piece may start or end in the
// middle of a value.
void AverageRange16(const unsigned char* a, const unsigned char* b, std::size_t begin,
                    std::size_t end, unsigned char* out)
{
    // Both pointers must be the start of their blocks, since p / 2 counts values from there. With
    // begin 3 and end 8, out[0] gets the second byte of value 1, then values 2 and 3 follow whole.
    std::size_t p = begin;
    if (p < end && p % 2 == 1) {
        out[0] = ByteOfValue(AverageValue16(a, b, p / 2), 1);
        ++p;
    }
    const std::size_t values = (end - p) / 2;
    AverageValues16(a + p, b + p, out + (p - begin), values);
    p += 2 * values;
    // This reads the whole value though only its first byte is written, so the block must reach
    // one byte past end.
    if (p < end)
        out[p - begin] = ByteOfValue(AverageValue16(a, b, p / 2), 0);
}

// The same for one input and silence, whose half is 0.
void HalveRange16(const unsigned char* a, std::size_t begin, std::size_t end, unsigned char* out)
{
    for (std::size_t p = begin; p < end; ++p) {
        std::int16_t value;
        // Rounds p down to the start of its value, so both bytes come from the same halved value.
        std::memcpy(&value, a + p / 2 * 2, 2);
        out[p - begin] = ByteOfValue(static_cast<std::int16_t>(value >> 1), p % 2);
    }
}

} // namespace

std::size_t MixPcmPair(const PcmBlock& a, const PcmBlock& b, unsigned int bitsPerSample,
                       std::size_t offset, unsigned char* out, std::size_t capacity)
{
    const PcmBlock& longer = a.length > b.length ? a : b;
    if ((bitsPerSample != 8 && bitsPerSample != 16) || offset >= longer.length)
        return 0;
    // The offset is below the length here, so the subtraction cannot wrap.
    const std::size_t end = offset + std::min(longer.length - offset, capacity);
    const std::size_t common = std::min(a.length, b.length);

    std::size_t mixedEnd = offset;
    if (bitsPerSample == 8) {
        mixedEnd = std::max(offset, std::min(common, end));
        for (std::size_t p = offset; p < mixedEnd; ++p)
            out[p - offset] = AverageByte(a.data[p], b.data[p]);
    } else {
        // An odd last byte is no whole value: lengths 5 and 8 mix bytes 0 to 3 and copy 4 to 7.
        // The max covers an offset already past the common part, where everything is copied.
        mixedEnd = std::max(offset, std::min(common / 2 * 2, end));
        AverageRange16(a.data, b.data, offset, mixedEnd, out);
    }
    if (end > mixedEnd)
        std::memcpy(out + (mixedEnd - offset), longer.data + mixedEnd, end - mixedEnd);
    return end - offset;
}

std::size_t MixPcmWithSilence(const PcmBlock& sample, unsigned int bitsPerSample,
                              std::size_t offset, unsigned char* out, std::size_t capacity)
{
    if ((bitsPerSample != 8 && bitsPerSample != 16) || offset >= sample.length)
        return 0;
    const std::size_t end = offset + std::min(sample.length - offset, capacity);
    std::size_t mixedEnd = end;
    if (bitsPerSample == 8) {
        // Unsigned 8-bit silence is 128, not 0, so 200 becomes 100 + 64 = 164.
        for (std::size_t p = offset; p < end; ++p)
            out[p - offset] = AverageByte(sample.data[p], 128);
    } else {
        mixedEnd = std::max(offset, std::min(sample.length / 2 * 2, end));
        HalveRange16(sample.data, offset, mixedEnd, out);
    }
    if (end > mixedEnd)
        std::memcpy(out + (mixedEnd - offset), sample.data + mixedEnd, end - mixedEnd);
    return end - offset;
}

std::size_t CopyPcm(const PcmBlock& sample, std::size_t offset, unsigned char* out,
                    std::size_t capacity)
{
    if (offset >= sample.length)
        return 0;
    const std::size_t length = std::min(sample.length - offset, capacity);
    std::memcpy(out, sample.data + offset, length);
    return length;
}
