#include "MixFormatConverter.h"

#include <mmreg.h>
#include <uuids.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <soxr.h>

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

// Rounded to 16 bits at the scale samples are read with (full scale 32768), so a 16-bit
// value read goes out unchanged; beyond full scale clips (+1 to 32767), and a value that is
// no number is silence.
short ToPcm16(float value)
{
    if (!(value == value)) {
        return 0;
    }
    return static_cast<short>(std::lround(std::clamp(value * 32768.0f, -32768.0f, 32767.0f)));
}

// A float sample as the mix carries it: no number reads as silence, and anything beyond
// full scale as full scale, which is all that 16 bits can hold of it.
float Sanitised(float value)
{
    return value == value ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
}

// The resampler's flat band, as a fraction of the output's Nyquist frequency (22050 Hz).
const double kPassbandEnd = 19000.0 / 22050;

// The limiter comes back from a cut with this time constant.
const double kLimiterReleaseSeconds = 0.05;
// Close enough to give the level back exactly (0.0001 dB).
const double kLimiterUnity = 0.99999;

} // namespace

MixFormatConverter::MixFormatConverter() = default;
MixFormatConverter::~MixFormatConverter() = default;

void MixFormatConverter::SoxrDeleter::operator()(soxr* p) const
{
    soxr_delete(p);
}

bool MixFormatConverter::Configure(const WAVEFORMATEX& format)
{
    m_configured = false;
    m_resampler.reset();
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
    m_limiterRelease = 1.0 - std::exp(-1.0 / (kLimiterReleaseSeconds * m_inputRate));
    PlanFolding(format);
    if (m_inputRate != kCaptureRate) {
        // Linear phase, flat (within 0.01 dB) to 19 kHz, aliasing attenuated by about 100 dB
        // from the output's Nyquist frequency on: well beyond what a recording of a backing
        // track needs, with the filter short enough to hold back only a few milliseconds.
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_16_BITQ, 0);
        quality.passband_end = kPassbandEnd;
        // Small transform blocks: output comes out within a few milliseconds of its input.
        soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        runtime.log2_min_dft_size = 8;
        runtime.log2_large_dft_size = 8;
        soxr_error_t error = nullptr;
        m_resampler.reset(soxr_create(m_inputRate, kCaptureRate, kCaptureChannels, &error, nullptr, &quality, &runtime));
        if (error != nullptr || m_resampler == nullptr) {
            m_resampler.reset();
            return false;
        }
    }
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
}

void MixFormatConverter::Reset()
{
    m_limiterGain = 1;
    if (m_resampler != nullptr) {
        soxr_clear(m_resampler.get());
    }
}

double MixFormatConverter::DelayFrames() const
{
    return m_resampler != nullptr ? soxr_delay(m_resampler.get()) : 0.0;
}

float MixFormatConverter::ReadSample(const BYTE* sample) const
{
    switch (m_type) {
    case SampleType::Float32: {
        float value;
        std::memcpy(&value, sample, sizeof(value));
        return Sanitised(value);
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

void MixFormatConverter::FoldAndLimit(const BYTE* data, UINT32 frames)
{
    m_folded.resize(static_cast<size_t>(frames) * 2);
    for (UINT32 i = 0; i < frames; ++i) {
        float left = 0;
        float right = 0;
        if (data != nullptr) {
            Fold(data + static_cast<size_t>(i) * m_frameBytes, &left, &right);
        }
        const double peak = std::max(std::fabs(left), std::fabs(right));
        const double fits = peak > 1 ? 1 / peak : 1;
        m_limiterGain = std::min(fits, m_limiterGain + (1 - m_limiterGain) * m_limiterRelease);
        if (m_limiterGain > kLimiterUnity) {
            m_limiterGain = 1;
        }
        m_folded[2 * i] = static_cast<float>(left * m_limiterGain);
        m_folded[2 * i + 1] = static_cast<float>(right * m_limiterGain);
    }
}

void MixFormatConverter::Resample(std::vector<short>& out)
{
    const size_t frames = m_folded.size() / 2;
    // Room for what these frames give at once; whatever more is due comes in further rounds.
    const size_t room = frames * kCaptureRate / m_inputRate + 64;
    m_resampled.resize(room * 2);
    size_t used = 0;
    for (;;) {
        size_t taken = 0;
        size_t given = 0;
        const soxr_error_t error = soxr_process(m_resampler.get(), m_folded.data() + used * 2, frames - used, &taken,
                                                m_resampled.data(), room, &given);
        if (error != nullptr) {
            return;
        }
        used += taken;
        for (size_t i = 0; i < given * 2; ++i) {
            out.push_back(ToPcm16(m_resampled[i]));
        }
        if (used >= frames && given < room) {
            return;
        }
    }
}

void MixFormatConverter::Convert(const BYTE* data, UINT32 frames, std::vector<short>& out)
{
    if (!m_configured || frames == 0) {
        return;
    }
    FoldAndLimit(data, frames);
    if (m_resampler != nullptr) {
        Resample(out);
        return;
    }
    for (float value : m_folded) {
        out.push_back(ToPcm16(value));
    }
}
