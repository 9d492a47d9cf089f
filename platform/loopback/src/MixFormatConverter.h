#pragma once
// Turns what the render endpoint's mix format carries (float or integer samples, any rate,
// any channel layout) into the capture format: 44100 Hz, 16-bit, stereo. Channels are folded
// into left and right by speaker position, the rate is changed by linear interpolation, and
// the result is rounded and clipped to 16 bits. The interpolation keeps its place and its
// last input frame from one packet to the next, so packet borders leave no trace.

#include <windows.h>

#include <vector>

class MixFormatConverter {
public:
    // Takes the endpoint's format; false (and nothing to convert) for a sample type it does
    // not read: IEEE float of 32 bits, or integer PCM of 16, 24 or 32 bits.
    bool Configure(const WAVEFORMATEX& format);
    // Converts frames of the configured format (data NULL: that many frames of silence) and
    // appends the 16-bit stereo frames that fall due, two values per frame, to out.
    void Convert(const BYTE* data, UINT32 frames, std::vector<short>& out);
    // Forgets the interpolation state, as at the start of a new stream.
    void Reset();

private:
    enum class SampleType { Float32, Int16, Int24, Int32 };

    float ReadSample(const BYTE* sample) const;
    void Fold(const BYTE* frame, float* left, float* right) const;
    void PlanFolding(const WAVEFORMATEX& format);

    bool m_configured = false;
    SampleType m_type = SampleType::Float32;
    unsigned m_channels = 0;
    unsigned m_frameBytes = 0;
    unsigned m_sampleBytes = 0;
    DWORD m_inputRate = 0;
    std::vector<float> m_leftGain;  // per input channel
    std::vector<float> m_rightGain;

    // Output frame j lies at input position j * inputRate / 44100. m_phase is the position
    // of the next output frame past the previous input frame, in 1/44100 of an input frame.
    bool m_havePrevious = false;
    float m_previousLeft = 0;
    float m_previousRight = 0;
    DWORD m_phase = 0;
};
