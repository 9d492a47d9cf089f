/*
 * Describes PCM formats, converts 16-bit samples to and from little-endian bytes, and makes
 * repeatable test data.
 */
#include "PcmBytes.h"

WAVEFORMATEX PcmFormat(DWORD samplesPerSec, WORD bitsPerSample, WORD channels)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = samplesPerSec;
    format.wBitsPerSample = bitsPerSample;
    // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz 176400 bytes a second.
    format.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    format.nAvgBytesPerSec = samplesPerSec * format.nBlockAlign;
    format.cbSize = 0;
    return format;
}

std::vector<BYTE> Pcm16Bytes(const std::vector<short>& values)
{
    std::vector<BYTE> bytes(values.size() * 2);
    for (size_t i = 0; i < values.size(); ++i) {
        // Unsigned, so the shift brings in no sign bits: -2 becomes FE FF.
        auto value = static_cast<unsigned short>(values[i]);
        bytes[2 * i] = static_cast<BYTE>(value & 0xff);
        bytes[2 * i + 1] = static_cast<BYTE>(value >> 8);
    }
    return bytes;
}

std::vector<short> Pcm16Values(const std::vector<BYTE>& bytes)
{
    // An odd last byte is dropped.
    std::vector<short> values(bytes.size() / 2);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<short>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return values;
}

std::vector<BYTE> Pattern(size_t length, unsigned int seed)
{
    std::vector<BYTE> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        // 31 * 256 is a multiple of 256, so without the last term the bytes would repeat every
        // 256.
        bytes[i] = static_cast<BYTE>(i * 31 + seed * 77 + (i >> 8));
    }
    return bytes;
}
