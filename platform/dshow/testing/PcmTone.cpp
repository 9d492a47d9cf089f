/*
 * Finds the strongest tone in PCM by measuring the power at each frequency of a fixed grid and
 * keeping the largest.
 */
#include "PcmTone.h"

#include <algorithm>

double GoertzelPower(const SHORT* samples, size_t count, double frequency, double sampleRate)
{
    const double coefficient = 2 * std::cos(2 * 3.14159265358979323846 * frequency / sampleRate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude: at a quarter of the sample rate, samples 1, 0, -1, 0 leave s1 near 0
    // and s2 near -2, so the power is about 4.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

double DominantFrequency(const std::vector<BYTE>& mono16, int sampleRate)
{
    const SHORT* samples = reinterpret_cast<const SHORT*>(mono16.data());
    const size_t count = mono16.size() / 2;
    const size_t first = count / 4;
    // For 88200 samples at 44100 Hz, first is 22050 and length 44100.
    const size_t length = std::min<size_t>(static_cast<size_t>(sampleRate), count - first);
    // Starting at -1 lets a power of 0 win, so silence or empty input gives 50; ties keep the
    // lower frequency.
    double bestPower = -1;
    double bestFrequency = 0;
    for (double frequency = 50; frequency <= 5000; frequency += 10) {
        const double power = GoertzelPower(samples + first, length, frequency, sampleRate);
        if (power > bestPower) {
            bestPower = power;
            bestFrequency = frequency;
        }
    }
    return bestFrequency;
}
