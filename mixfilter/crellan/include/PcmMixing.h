#pragma once
// The arithmetic of the two-input mixer, apart from any filter machinery.
//
// A pair mixes to as many bytes as the longer sample: over the common length each value is
// half of one input plus half of the other (no overflow, no clipping), and the longer
// sample's remaining bytes follow unchanged. Nothing is ever written beyond `capacity`:
// whatever does not fit is left out, and the result says how many bytes were written.

#include <cstddef>

struct PcmBlock {
    const unsigned char* data;
    std::size_t length;
};

// 8 bits: unsigned bytes. 16 bits: signed little-endian values; a trailing odd byte counts
// as part of the tail. Other widths have no defined mix: the longer sample passes unchanged.
std::size_t MixPcmPair(const PcmBlock& a, const PcmBlock& b, unsigned int bitsPerSample,
                       unsigned char* out, std::size_t capacity);

// A sample without a partner passes unchanged.
std::size_t CopyPcm(const PcmBlock& sample, unsigned char* out, std::size_t capacity);
