// Conversion of endpoint mix formats to 44100 Hz 16-bit stereo, checked against the tone
// that was put in (its samples computed here, its pitch measured by a Goertzel scan).

#include <gtest/gtest.h>

#include <windows.h>
#include <ksmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "LoopbackTesting.h"
#include "MixFormatConverter.h"

namespace {

const double kPi = 3.14159265358979323846;

enum class Kind { Float32, Int16, Int24, Int32 };

struct Format {
    Kind kind;
    DWORD rate;
    WORD channels;
    DWORD mask;       // 0: a plain WAVEFORMATEX
};

WAVEFORMATEXTENSIBLE WaveOf(const Format& f)
{
    const WORD bits = f.kind == Kind::Int16 ? 16 : f.kind == Kind::Int24 ? 24 : 32;
    WAVEFORMATEXTENSIBLE wave = {};
    wave.Format.wFormatTag = f.kind == Kind::Float32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    wave.Format.nChannels = f.channels;
    wave.Format.nSamplesPerSec = f.rate;
    wave.Format.wBitsPerSample = bits;
    wave.Format.nBlockAlign = static_cast<WORD>(f.channels * bits / 8);
    wave.Format.nAvgBytesPerSec = f.rate * wave.Format.nBlockAlign;
    if (f.mask != 0) {
        wave.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        wave.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        wave.Samples.wValidBitsPerSample = bits;
        wave.dwChannelMask = f.mask;
        wave.SubFormat = f.kind == Kind::Float32 ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM; // the same GUIDs as the KS subformats
    }
    return wave;
}

// The value's bytes as they lie in memory, little-endian.
template <typename T>
void Append(T value, std::vector<BYTE>& bytes)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

void PutSample(Kind kind, double value, std::vector<BYTE>& bytes)
{
    switch (kind) {
    case Kind::Float32:
        Append(static_cast<float>(value), bytes);
        break;
    case Kind::Int16:
        Append(static_cast<short>(std::lround(value * 32767)), bytes);
        break;
    case Kind::Int24: {
        const long v = std::lround(value * 8388607);
        bytes.push_back(static_cast<BYTE>(v & 0xFF));
        bytes.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
        bytes.push_back(static_cast<BYTE>((v >> 16) & 0xFF));
        break;
    }
    case Kind::Int32:
        Append(static_cast<int>(std::lround(value * 2147483647.0)), bytes);
        break;
    }
}

// Frames of the format in which the given channels carry value(frame) and the others 0.
std::vector<BYTE> Frames(const Format& f, size_t frames, const std::vector<int>& channels,
                         double (*value)(size_t frame, DWORD rate))
{
    std::vector<BYTE> bytes;
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < f.channels; ++c) {
            bool carries = false;
            for (int wanted : channels) {
                carries = carries || wanted == c;
            }
            PutSample(f.kind, carries ? value(i, f.rate) : 0.0, bytes);
        }
    }
    return bytes;
}

double Tone1000(size_t frame, DWORD rate)
{
    return 0.5 * std::sin(2 * kPi * 1000.0 * frame / rate);
}

std::vector<short> ConvertInPackets(MixFormatConverter& converter, const Format& f, const std::vector<BYTE>& bytes,
                                    const std::vector<UINT32>& packetFrames)
{
    const size_t frameBytes = WaveOf(f).Format.nBlockAlign;
    const size_t total = bytes.size() / frameBytes;
    std::vector<short> out;
    size_t done = 0;
    for (size_t p = 0; done < total; ++p) {
        const UINT32 frames = static_cast<UINT32>(std::min<size_t>(packetFrames[p % packetFrames.size()], total - done));
        converter.Convert(bytes.data() + done * frameBytes, frames, out);
        done += frames;
    }
    return out;
}

TEST(MixFormatConverterTest, ConvertsEveryReadableFormatToTheSameTone)
{
    const Format formats[] = {
        {Kind::Float32, 44100, 2, 0},
        {Kind::Float32, 48000, 2, KSAUDIO_SPEAKER_STEREO},
        {Kind::Float32, 96000, 2, KSAUDIO_SPEAKER_STEREO},
        {Kind::Float32, 22050, 1, 0},
        {Kind::Int16, 48000, 2, 0},
        {Kind::Int24, 48000, 2, KSAUDIO_SPEAKER_STEREO},
        {Kind::Int32, 32000, 2, KSAUDIO_SPEAKER_STEREO},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(testing::Message() << "rate " << f.rate << " channels " << f.channels << " kind "
                                        << static_cast<int>(f.kind));
        MixFormatConverter converter;
        const WAVEFORMATEXTENSIBLE wave = WaveOf(f);
        ASSERT_TRUE(converter.Configure(wave.Format));
        const std::vector<BYTE> bytes = Frames(f, f.rate, {0, 1}, Tone1000); // one second
        const std::vector<short> out = ConvertInPackets(converter, f, bytes, {f.rate / 100});

        // One second in, one second out, but for the frames after the last input frame, which
        // wait for its successor.
        EXPECT_NEAR(44100.0, out.size() / 2.0, 44100.0 / f.rate + 1);
        EXPECT_NEAR(1000.0, StrongestFrequency(LeftChannel(out), 44100), 1.0);
        // Output frame j is the tone at time j / 44100, to within the interpolation's error.
        const double tolerance = 16383 * std::pow(2 * kPi * 1000.0 / f.rate, 2) / 8 + 3;
        for (size_t j = 0; j < out.size() / 2; ++j) {
            const double expected = 32767 * 0.5 * std::sin(2 * kPi * 1000.0 * j / 44100);
            ASSERT_NEAR(expected, out[2 * j], tolerance) << "left frame " << j;
            ASSERT_EQ(out[2 * j], out[2 * j + 1]) << "right frame " << j;
        }
    }
}

TEST(MixFormatConverterTest, PacketBordersLeaveNoTrace)
{
    const Format f = {Kind::Float32, 48000, 2, KSAUDIO_SPEAKER_STEREO};
    const std::vector<BYTE> bytes = Frames(f, 24000, {0, 1}, Tone1000);
    MixFormatConverter whole;
    ASSERT_TRUE(whole.Configure(WaveOf(f).Format));
    const std::vector<short> expected = ConvertInPackets(whole, f, bytes, {24000});
    for (const std::vector<UINT32>& packets : std::vector<std::vector<UINT32>>{{1}, {7}, {480}, {441, 1, 1000, 3}}) {
        MixFormatConverter split;
        ASSERT_TRUE(split.Configure(WaveOf(f).Format));
        EXPECT_EQ(expected, ConvertInPackets(split, f, bytes, packets)) << "first packet " << packets[0];
    }
}

TEST(MixFormatConverterTest, SilencePacketsAndClippingGiveTheirValues)
{
    const Format f = {Kind::Float32, 44100, 2, 0};
    MixFormatConverter converter;
    ASSERT_TRUE(converter.Configure(WaveOf(f).Format));
    std::vector<short> out;
    converter.Convert(nullptr, 101, out);
    EXPECT_EQ(std::vector<short>(200, 0), out);

    const float loud[] = {1.5f, -1.5f, 1.0f, -1.0f, 0.5f, -0.25f, 0.0f, 0.0f};
    out.clear();
    converter.Convert(reinterpret_cast<const BYTE*>(loud), 4, out);
    // The silent frame before them comes out first; equal rates pass every frame through.
    const std::vector<short> expected = {0, 0, 32767, -32768, 32767, -32767, 16384, -8192};
    EXPECT_EQ(expected, out);
}

TEST(MixFormatConverterTest, SurroundChannelsFoldIntoTheirSideWithoutClipping)
{
    const Format f = {Kind::Float32, 44100, 6, KSAUDIO_SPEAKER_5POINT1};
    struct Case {
        const char* speaker;
        std::vector<int> channels;
        bool left;
        bool right;
    };
    const Case cases[] = {
        {"front left", {0}, true, false},
        {"front right", {1}, false, true},
        {"centre", {2}, true, true},
        {"low frequency", {3}, false, false},
        {"back left", {4}, true, false},
        {"back right", {5}, false, true},
    };
    auto full = [](size_t, DWORD) { return 1.0; };
    for (const Case& c : cases) {
        MixFormatConverter converter;
        ASSERT_TRUE(converter.Configure(WaveOf(f).Format));
        const std::vector<short> out = ConvertInPackets(converter, f, Frames(f, 10, c.channels, full), {10});
        ASSERT_EQ(18u, out.size()) << c.speaker;
        EXPECT_EQ(c.left, out[16] > 0) << c.speaker;
        EXPECT_EQ(c.right, out[17] > 0) << c.speaker;
        if (c.left && c.right) {
            EXPECT_EQ(out[16], out[17]) << c.speaker;
        }
    }
    // Every channel at full scale adds up to full scale, not beyond.
    MixFormatConverter converter;
    ASSERT_TRUE(converter.Configure(WaveOf(f).Format));
    const std::vector<short> out = ConvertInPackets(converter, f, Frames(f, 10, {0, 1, 2, 3, 4, 5}, full), {10});
    EXPECT_NEAR(32767, out[16], 2);
    EXPECT_NEAR(32767, out[17], 2);
}

TEST(MixFormatConverterTest, RefusesFormatsItCannotRead)
{
    WAVEFORMATEX eightBit = WaveOf({Kind::Int16, 44100, 2, 0}).Format;
    eightBit.wBitsPerSample = 8;
    eightBit.nBlockAlign = 2;
    WAVEFORMATEX doubles = WaveOf({Kind::Float32, 44100, 2, 0}).Format;
    doubles.wBitsPerSample = 64;
    doubles.nBlockAlign = 16;
    WAVEFORMATEX adpcm = WaveOf({Kind::Int16, 44100, 2, 0}).Format;
    adpcm.wFormatTag = WAVE_FORMAT_ADPCM;
    WAVEFORMATEXTENSIBLE unknownSub = WaveOf({Kind::Float32, 48000, 2, KSAUDIO_SPEAKER_STEREO});
    unknownSub.SubFormat = GUID_NULL;
    WAVEFORMATEXTENSIBLE shortExtensible = WaveOf({Kind::Float32, 48000, 2, KSAUDIO_SPEAKER_STEREO});
    shortExtensible.Format.cbSize = 0;
    WAVEFORMATEX badAlign = WaveOf({Kind::Int16, 44100, 2, 0}).Format;
    badAlign.nBlockAlign = 3;
    const WAVEFORMATEX* refused[] = {&eightBit, &doubles, &adpcm, &unknownSub.Format, &shortExtensible.Format,
                                     &badAlign};
    for (const WAVEFORMATEX* format : refused) {
        MixFormatConverter converter;
        EXPECT_FALSE(converter.Configure(*format)) << "tag " << format->wFormatTag << " bits "
                                                    << format->wBitsPerSample;
        std::vector<short> out;
        const std::vector<BYTE> bytes(64, 0x40);
        converter.Convert(bytes.data(), 4, out);
        EXPECT_TRUE(out.empty());
    }
}

} // namespace
