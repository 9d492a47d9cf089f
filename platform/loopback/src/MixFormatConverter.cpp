#include "MixFormatConverter.h"

#include <mmreg.h>
#include <uuids.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "CaptureFormat.h"

namespace {

const float kHalfPower = 0.70710678f;

// Audio subformats share one base GUID and differ in their first field, the format tag.
WORD FormatTagOf(const WAVEFORMATEX& format)
{
    if (format.wFormatTag != WAVE_FORMAT_EXTENSIBLE) {
        return format.wFormatTag;
    }
    if (format.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
        return 0;
    }
    const GUID& sub = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).SubFormat;
    GUID base = MEDIASUBTYPE_PCM;
    base.Data1 = sub.Data1;
    return IsEqualGUID(sub, base) && sub.Data1 <= 0xFFFF ? static_cast<WORD>(sub.Data1) : 0;
}

// The speakers of the channels in order: the layout's mask, or the usual order when the
// format names none.
DWORD ChannelMaskOf(const WAVEFORMATEX& format)
{
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
        format.cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
        DWORD mask = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).dwChannelMask;
        if (mask != 0) {
            return mask;
        }
    }
    return format.nChannels >= 32 ? 0xFFFFFFFFu : (1u << format.nChannels) - 1;
}

// How much of a speaker goes to the left and right of the stereo fold-down.
void SpeakerGains(DWORD speaker, float* left, float* right)
{
    *left = *right = 0;
    switch (speaker) {
    case SPEAKER_FRONT_LEFT:
    case SPEAKER_FRONT_LEFT_OF_CENTER:
        *left = 1;
        break;
    case SPEAKER_FRONT_RIGHT:
    case SPEAKER_FRONT_RIGHT_OF_CENTER:
        *right = 1;
        break;
    case SPEAKER_FRONT_CENTER:
        *left = *right = kHalfPower;
        break;
    case SPEAKER_BACK_LEFT:
    case SPEAKER_SIDE_LEFT:
        *left = kHalfPower;
        break;
    case SPEAKER_BACK_RIGHT:
    case SPEAKER_SIDE_RIGHT:
        *right = kHalfPower;
        break;
    case SPEAKER_BACK_CENTER:
        *left = *right = 0.5f;
        break;
    default: // the low-frequency channel and the height speakers are left out
        break;
    }
}

short ToPcm16(float value)
{
    const long scaled = std::lround(value * 32767.0f);
    return static_cast<short>(std::clamp(scaled, -32768L, 32767L));
}

} // namespace

bool MixFormatConverter::Configure(const WAVEFORMATEX& format)
{
    m_configured = false;
    Reset();
    const WORD tag = FormatTagOf(format);
    const WORD bits = format.wBitsPerSample;
    if (tag == WAVE_FORMAT_IEEE_FLOAT && bits == 32) {
        m_type = SampleType::Float32;
    } else if (tag == WAVE_FORMAT_PCM && bits == 16) {
        m_type = SampleType::Int16;
    } else if (tag == WAVE_FORMAT_PCM && bits == 24) {
        m_type = SampleType::Int24;
    } else if (tag == WAVE_FORMAT_PCM && bits == 32) {
        m_type = SampleType::Int32;
    } else {
        return false;
    }
    if (format.nChannels == 0 || format.nSamplesPerSec == 0 ||
        format.nBlockAlign != format.nChannels * (bits / 8)) {
        return false;
    }
    m_channels = format.nChannels;
    m_sampleBytes = bits / 8;
    m_frameBytes = format.nBlockAlign;
    m_inputRate = format.nSamplesPerSec;
    PlanFolding(format);
    m_configured = true;
    return true;
}

void MixFormatConverter::PlanFolding(const WAVEFORMATEX& format)
{
    m_leftGain.assign(m_channels, 0.0f);
    m_rightGain.assign(m_channels, 0.0f);
    if (m_channels == 1) {
        m_leftGain[0] = m_rightGain[0] = 1;
        return;
    }
    // Channel i carries the i-th speaker of the mask, from the lowest bit up.
    DWORD mask = ChannelMaskOf(format);
    for (unsigned channel = 0; channel < m_channels && mask != 0; ++channel) {
        const DWORD speaker = mask & (~mask + 1);
        mask &= ~speaker;
        SpeakerGains(speaker, &m_leftGain[channel], &m_rightGain[channel]);
    }
    // Full scale on every folded channel at once must still fit.
    float leftSum = 0;
    float rightSum = 0;
    for (unsigned channel = 0; channel < m_channels; ++channel) {
        leftSum += m_leftGain[channel];
        rightSum += m_rightGain[channel];
    }
    const float largest = std::max(leftSum, rightSum);
    if (largest > 1) {
        for (unsigned channel = 0; channel < m_channels; ++channel) {
            m_leftGain[channel] /= largest;
            m_rightGain[channel] /= largest;
        }
    }
}

void MixFormatConverter::Reset()
{
    m_havePrevious = false;
    m_previousLeft = m_previousRight = 0;
    m_phase = 0;
}

float MixFormatConverter::ReadSample(const BYTE* sample) const
{
    switch (m_type) {
    case SampleType::Float32: {
        float value;
        std::memcpy(&value, sample, sizeof(value));
        return value;
    }
    case SampleType::Int16: {
        int16_t value;
        std::memcpy(&value, sample, sizeof(value));
        return value / 32768.0f;
    }
    case SampleType::Int24: {
        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(sample[0]) << 8 |
                                                   static_cast<uint32_t>(sample[1]) << 16 |
                                                   static_cast<uint32_t>(sample[2]) << 24);
        return static_cast<float>(value / 2147483648.0);
    }
    case SampleType::Int32: {
        int32_t value;
        std::memcpy(&value, sample, sizeof(value));
        return static_cast<float>(value / 2147483648.0);
    }
    }
    return 0;
}

void MixFormatConverter::Fold(const BYTE* frame, float* left, float* right) const
{
    float l = 0;
    float r = 0;
    for (unsigned channel = 0; channel < m_channels; ++channel) {
        const float value = ReadSample(frame + channel * m_sampleBytes);
        l += value * m_leftGain[channel];
        r += value * m_rightGain[channel];
    }
    *left = l;
    *right = r;
}

void MixFormatConverter::Convert(const BYTE* data, UINT32 frames, std::vector<short>& out)
{
    if (!m_configured) {
        return;
    }
    for (UINT32 i = 0; i < frames; ++i) {
        float left = 0;
        float right = 0;
        if (data != nullptr) {
            Fold(data + static_cast<size_t>(i) * m_frameBytes, &left, &right);
        }
        if (!m_havePrevious) {
            m_previousLeft = left;
            m_previousRight = right;
            m_havePrevious = true;
            continue;
        }
        // Every output frame between the previous input frame and this one.
        while (m_phase < kCaptureRate) {
            const float t = static_cast<float>(m_phase) / kCaptureRate;
            out.push_back(ToPcm16(m_previousLeft + (left - m_previousLeft) * t));
            out.push_back(ToPcm16(m_previousRight + (right - m_previousRight) * t));
            m_phase += m_inputRate;
        }
        m_phase -= kCaptureRate;
        m_previousLeft = left;
        m_previousRight = right;
    }
}
