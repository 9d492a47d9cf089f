#include "PcmMixing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Halving each value before adding keeps the sum in range, so no sum ever needs clipping.
void AverageBytes(const unsigned char* a, const unsigned char* b, unsigned char* out,
                  std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>((a[i] >> 1) + (b[i] >> 1));
}

// The shifts are arithmetic, so a half rounds towards minus infinity.
void AverageValues16(const unsigned char* a, const unsigned char* b, unsigned char* out,
                     std::size_t values)
{
    for (std::size_t k = 0; k < values; ++k) {
        std::int16_t va;
        std::int16_t vb;
        std::memcpy(&va, a + 2 * k, 2);
        std::memcpy(&vb, b + 2 * k, 2);
        const std::int16_t mixed = static_cast<std::int16_t>((va >> 1) + (vb >> 1));
        std::memcpy(out + 2 * k, &mixed, 2);
    }
}

} // namespace

std::size_t MixPcmPair(const PcmBlock& a, const PcmBlock& b, unsigned int bitsPerSample,
                       unsigned char* out, std::size_t capacity)
{
    const PcmBlock& longer = a.length > b.length ? a : b;
    const std::size_t outLength = std::min(longer.length, capacity);
    const std::size_t common = std::min(a.length, b.length);

    std::size_t mixed = 0;
    if (bitsPerSample == 8) {
        mixed = std::min(common, outLength);
        AverageBytes(a.data, b.data, out, mixed);
    } else if (bitsPerSample == 16) {
        const std::size_t values = std::min(common, outLength) / 2;
        AverageValues16(a.data, b.data, out, values);
        mixed = 2 * values;
    }
    if (outLength > mixed)
        std::memcpy(out + mixed, longer.data + mixed, outLength - mixed);
    return outLength;
}

std::size_t CopyPcm(const PcmBlock& sample, unsigned char* out, std::size_t capacity)
{
    const std::size_t length = std::min(sample.length, capacity);
    if (length > 0)
        std::memcpy(out, sample.data, length);
    return length;
}
