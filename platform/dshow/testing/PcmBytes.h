#pragma once
// PCM as tests build and inspect it: wave formats, and 16-bit values as sample bytes.

#include <windows.h>

#include <vector>

WAVEFORMATEX PcmFormat(DWORD samplesPerSec, WORD bitsPerSample, WORD channels);
// 16-bit little-endian values as sample bytes, and back (an odd last byte is dropped).
std::vector<BYTE> Pcm16Bytes(const std::vector<short>& values);
std::vector<short> Pcm16Values(const std::vector<BYTE>& bytes);
// A ramp of bytes that differs per `seed`, so that mixed-up or reordered samples show.
std::vector<BYTE> Pattern(size_t length, unsigned int seed);
