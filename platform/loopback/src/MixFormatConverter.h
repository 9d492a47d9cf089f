#pragma once
// Turns what the render endpoint's mix format carries (float or integer samples, any rate,
// any channel layout) into the capture format: 44100 Hz, 16-bit, stereo. Channels are folded
// into left and right by speaker position (fronts at unity, the others with the usual
// down-mix weights) and a limiter lowers the sum only where it would clip; another rate is
// converted by the SoX resampler (linear phase, flat to 19 kHz, aliasing below -100 dB,
// about 2 ms behind its input); the result is rounded and clipped to 16 bits. The resampler
// keeps its state from one packet to the next, so packet borders leave no trace.

#include <windows.h>

#include <memory>
#include <vector>

struct soxr;

class MixFormatConverter {
public:
    MixFormatConverter();
    ~MixFormatConverter();
    MixFormatConverter(const MixFormatConverter&) = delete;
    MixFormatConverter& operator=(const MixFormatConverter&) = delete;

    // Takes the endpoint's format; false (and nothing to convert) for a sample type it does
    // not read (IEEE float of 32 bits, or integer PCM of 16, 24 or 32 bits, are read) or when
    // the resampler cannot be made.
    bool Configure(const WAVEFORMATEX& format);
    // Converts frames of the configured format (data NULL: that many frames of silence) and
    // appends the 16-bit stereo frames that fall due, two values per frame, to out.
    void Convert(const BYTE* data, UINT32 frames, std::vector<short>& out);
    // Forgets the resampler's and the limiter's state, as at the start of a new stream.
    void Reset();
    // How many output frames of what went in the resampler holds back (0 at equal rates).
    double DelayFrames() const;

private:
    enum class SampleType { Float32, Int16, Int24, Int32 };
    struct SoxrDeleter {
        void operator()(soxr* p) const;
    };

    float ReadSample(const BYTE* sample) const;
    void Fold(const BYTE* frame, float* left, float* right) const;
    void PlanFolding(const WAVEFORMATEX& format);
    // Folds the frames into m_folded and lowers any stretch whose sum would clip.
    void FoldAndLimit(const BYTE* data, UINT32 frames);
    void Resample(std::vector<short>& out);

    bool m_configured = false;
    SampleType m_type = SampleType::Float32;
    unsigned m_channels = 0;
    unsigned m_frameBytes = 0;
    unsigned m_sampleBytes = 0;
    DWORD m_inputRate = 0;
    std::vector<float> m_leftGain;  // per input channel
    std::vector<float> m_rightGain;

    // The limiter's gain: dropped at once to what keeps a frame within full scale, and
    // brought back towards 1 over tens of milliseconds.
    double m_limiterGain = 1;
    double m_limiterRelease = 0; // per input frame

    std::unique_ptr<soxr, SoxrDeleter> m_resampler; // none at 44100 Hz
    std::vector<float> m_folded;                    // stereo, input rate
    std::vector<float> m_resampled;                 // stereo, 44100 Hz
};
