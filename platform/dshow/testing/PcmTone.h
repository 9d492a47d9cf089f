#pragma once
// 16-bit stereo PCM of a sine tone, the same on both channels, the wave block that hands PCM
// to the encoder, and the strongest frequency of recorded or decoded PCM.

#include <windows.h>

#include <cmath>
#include <vector>

inline std::vector<BYTE> MakeStereoTone(double frequency, double seconds, int sampleRate = 44100)
{
    const int frames = static_cast<int>(std::lround(seconds * sampleRate));
    std::vector<BYTE> pcm(static_cast<size_t>(frames) * 4);
    SHORT* samples = reinterpret_cast<SHORT*>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        const double value = 0.5 * 32767.0 * std::sin(2.0 * 3.14159265358979323846 * frequency * i / sampleRate);
        samples[2 * i] = samples[2 * i + 1] = static_cast<SHORT>(std::lround(value));
    }
    return pcm;
}

// The power of count mono 16-bit samples at one frequency, by the Goertzel filter.
double GoertzelPower(const SHORT* samples, size_t count, double frequency, double sampleRate);

// The strongest frequency of mono 16-bit PCM, searched from 50 Hz to 5 kHz in 10 Hz steps
// with the Goertzel filter over up to one second after the first quarter of the samples.
double DominantFrequency(const std::vector<BYTE>& mono16, int sampleRate = 44100);

inline WAVEHDR Block(const BYTE* data, DWORD bytes)
{
    WAVEHDR block = {};
    block.lpData = reinterpret_cast<LPSTR>(const_cast<BYTE*>(data));
    block.dwBytesRecorded = bytes;
    return block;
}
