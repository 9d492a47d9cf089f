#pragma once
// The arithmetic of the two-input mixer, apart from any filter machinery.
//
// A pair mixes to as many bytes as the longer sample: over the common length each value is
// half of one input plus half of the other (no overflow, no clipping), and the longer
// sample's remaining bytes follow unchanged. The result can be written in pieces: each call
// writes the bytes from `offset` on, never more than `capacity`, and says how many it wrote,
// so a result larger than one output buffer goes out in several.

#include <cstddef>

struct PcmBlock {
    const unsigned char* data;
    std::size_t length;
};

// 8 bits: unsigned bytes. 16 bits: signed little-endian values; a trailing odd byte counts
// as part of the tail. Other widths have no mix here (the mixer refuses them): nothing is
// written, rather than one input passing for the mix of both.
std::size_t MixPcmPair(const PcmBlock& a, const PcmBlock& b, unsigned int bitsPerSample,
                       std::size_t offset, unsigned char* out, std::size_t capacity);

// A sample whose partner is silent mixes with silence, piece by piece in the same way: each
// value is halved as in a mix (8-bit silence is 128, so a byte becomes its half plus 64).
std::size_t MixPcmWithSilence(const PcmBlock& sample, unsigned int bitsPerSample,
                              std::size_t offset, unsigned char* out, std::size_t capacity);

// A sample without a partner passes unchanged, piece by piece in the same way.
std::size_t CopyPcm(const PcmBlock& sample, std::size_t offset, unsigned char* out,
                    std::size_t capacity);
