// Conversion of endpoint mix formats to 44100 Hz 16-bit stereo, checked against the tones
// that were put in (their samples computed here) by a Goertzel filter and an FFT of the
// output: pitch, level, flatness, aliasing, down-mix levels and extreme values.

#include <gtest/gtest.h>

#include <windows.h>
#include <ksmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "LoopbackTesting.h"
#include "MixFormatConverter.h"
#include "PcmTone.h"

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

// Float stereo frames at the rate with the same value(frame) on both channels.
std::vector<BYTE> StereoFloat(size_t frames, const std::function<double(size_t)>& value)
{
    std::vector<BYTE> bytes;
    bytes.reserve(frames * 8);
    for (size_t i = 0; i < frames; ++i) {
        const float v = static_cast<float>(value(i));
        Append(v, bytes);
        Append(v, bytes);
    }
    return bytes;
}

// The amplitude (full scale 1) of a frequency in count mono samples holding a whole number of
// its periods.
double Amplitude(const short* mono, size_t count, double frequency)
{
    return 2 * std::sqrt(GoertzelPower(mono, count, frequency, 44100)) / count / 32767;
}

double Decibels(double ratio)
{
    return 20 * std::log10(ratio);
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
        const std::vector<BYTE> bytes = Frames(f, 2 * f.rate, {0, 1}, Tone1000); // two seconds
        const std::vector<short> out = ConvertInPackets(converter, f, bytes, {f.rate / 100});

        // Two seconds in, two seconds out, less what the resampler still holds.
        EXPECT_NEAR(88200.0 - converter.DelayFrames(), out.size() / 2.0, 2.0);
        const std::vector<short> left = LeftChannel(out);
        EXPECT_NEAR(1000.0, StrongestFrequency(left, 44100), 1.0);
        // The second half second to the first and a half: half of full scale, -6 dB.
        EXPECT_NEAR(Decibels(0.5), Decibels(Amplitude(left.data() + 22050, 44100, 1000)), 0.05);
        // Output frame j is the tone at time j / 44100: the converter shifts nothing in time.
        for (size_t j = 22050; j < 22150; ++j) {
            ASSERT_NEAR(16383.5 * std::sin(2 * kPi * 1000.0 * j / 44100), left[j], 40.0) << "frame " << j;
        }
        for (size_t j = 0; j < out.size() / 2; ++j) {
            ASSERT_EQ(out[2 * j], out[2 * j + 1]) << "frame " << j;
        }
    }
}

// From the usual float outputs at 48 and 96 kHz: every tone to 18 kHz keeps its level within
// 0.5 dB, and nothing else (a false tone folded back from above the output's Nyquist
// frequency, or a product of the conversion) comes within 70 dB of the tone, whatever tone
// up to the source's own Nyquist frequency is played.
TEST(MixFormatConverterTest, TonesKeepTheirLevelAndLeaveNoFalseTones)
{
    const size_t kWindow = 32768;
    for (DWORD rate : {48000u, 96000u}) {
        std::vector<double> tones = {20, 1000, 5000, 10000, 15000, 18000, 20000, 22500, 23000, 23990};
        if (rate == 96000) {
            tones.insert(tones.end(), {26000, 30000, 40000, 47990});
        }
        for (double tone : tones) {
            SCOPED_TRACE(testing::Message() << rate << " Hz output, tone " << tone << " Hz");
            const Format f = {Kind::Float32, rate, 2, KSAUDIO_SPEAKER_STEREO};
            MixFormatConverter converter;
            ASSERT_TRUE(converter.Configure(WaveOf(f).Format));
            const std::vector<BYTE> bytes =
                StereoFloat(2 * rate, [&](size_t i) { return 0.5 * std::sin(2 * kPi * tone * i / rate); });
            const std::vector<short> out = ConvertInPackets(converter, f, bytes, {rate / 100});
            const std::vector<short> left = LeftChannel(out);
            ASSERT_GT(left.size(), 22050 + kWindow);
            // Past the first half second, well clear of the start; full scale 1.
            std::vector<double> spectrum = AmplitudeSpectrum(left.data() + 22050, kWindow);
            for (double& amplitude : spectrum) {
                amplitude /= 32767;
            }
            const double binHz = 44100.0 / kWindow;
            const bool kept = tone < 22050;
            if (tone <= 18000) {
                EXPECT_NEAR(Decibels(0.5), Decibels(Amplitude(left.data() + 22050, 44100, tone)), 0.5);
            }
            double strongestOther = 0;
            double strongestAt = 0;
            for (size_t k = 1; k < spectrum.size(); ++k) {
                if (kept && std::fabs(k * binHz - tone) < 12 * binHz) {
                    continue; // the tone itself and its window's main lobe
                }
                if (spectrum[k] > strongestOther) {
                    strongestOther = spectrum[k];
                    strongestAt = k * binHz;
                }
            }
            std::printf("%6lu Hz output, tone %7.0f Hz: strongest other component %6.1f dB at %7.0f Hz\n",
                        static_cast<unsigned long>(rate), tone, Decibels(strongestOther / 0.5), strongestAt);
            EXPECT_LT(Decibels(strongestOther / 0.5), -70.0) << "at " << strongestAt << " Hz";
        }
    }
}

// How far behind its input the converter's output runs when fed in the endpoint's packets:
// a click goes in at a known frame and is looked for in what comes out.
TEST(MixFormatConverterTest, AddsOnlyAFewMillisecondsOfDelay)
{
    for (DWORD rate : {48000u, 96000u}) {
        const Format f = {Kind::Float32, rate, 2, KSAUDIO_SPEAKER_STEREO};
        MixFormatConverter converter;
        ASSERT_TRUE(converter.Configure(WaveOf(f).Format));
        const size_t click = rate / 2;
        const std::vector<BYTE> bytes = StereoFloat(rate, [&](size_t i) { return i == click ? 0.9 : 0.0; });
        const size_t packet = rate / 1000; // fed a millisecond at a time
        std::vector<short> out;
        double delayMs = -1;
        for (size_t done = 0; done < rate && delayMs < 0; done += packet) {
            converter.Convert(bytes.data() + done * 8, static_cast<UINT32>(packet), out);
            const std::vector<short> left = LeftChannel(out);
            const size_t clickOut = static_cast<size_t>(std::lround(click * 44100.0 / rate));
            if (left.size() > clickOut) {
                // The click's own output frame has come out: it left the converter with the
                // packet that ends here.
                delayMs = 1000.0 * (done + packet - click) / rate;
            }
        }
        const double statedMs = 1000.0 * converter.DelayFrames() / 44100;
        std::printf("%lu Hz output: the converter holds back %.2f ms (stated %.2f ms)\n", static_cast<unsigned long>(rate),
                    delayMs, statedMs);
        EXPECT_GE(delayMs, 0.0);
        // Measured to the end of the millisecond in which the click came out.
        EXPECT_LT(delayMs, 5.0);
        EXPECT_GE(delayMs, statedMs);
        EXPECT_LE(delayMs, statedMs + 1.0);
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
        const std::vector<short> out = ConvertInPackets(split, f, bytes, packets);
        const size_t common = std::min(out.size(), expected.size());
        EXPECT_NEAR(static_cast<double>(expected.size()), static_cast<double>(out.size()), 2.0 * 64)
            << "first packet " << packets[0];
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + common, out.begin())) << "first packet " << packets[0];
    }
}

TEST(MixFormatConverterTest, SilencePacketsGiveSilence)
{
    for (DWORD rate : {44100u, 48000u}) {
        const Format f = {Kind::Float32, rate, 2, 0};
        MixFormatConverter converter;
        ASSERT_TRUE(converter.Configure(WaveOf(f).Format));
        std::vector<short> out;
        converter.Convert(nullptr, rate, out);
        EXPECT_NEAR(44100.0 - converter.DelayFrames(), out.size() / 2.0, 2.0) << rate;
        EXPECT_EQ(0, Peak(out)) << rate;
    }
}

// Samples no sound card should send (not a number, infinities, far beyond full scale) come out
// as silence or full scale of their own sign, never as a click of the other sign, and leave
// what follows them unharmed.
TEST(MixFormatConverterTest, ExtremeFloatSamplesClipToTheirOwnSign)
{
    struct Case {
        const char* name;
        float value;
        short expected;
    };
    const Case cases[] = {
        {"not a number", std::nanf(""), 0},
        {"plus infinity", HUGE_VALF, 32767},
        {"minus infinity", -HUGE_VALF, -32768},
        {"far above full scale", 1e30f, 32767},
        {"far below full scale", -1e30f, -32768},
        {"just above full scale", 1.5f, 32767},
        {"full scale", 1.0f, 32767},
        {"minus full scale", -1.0f, -32768},
        {"half", 0.5f, 16384},
        {"minus a quarter", -0.25f, -8192},
    };
    for (const Case& c : cases) {
        MixFormatConverter converter;
        ASSERT_TRUE(converter.Configure(WaveOf({Kind::Float32, 44100, 2, 0}).Format));
        const float frame[] = {c.value, c.value};
        std::vector<short> out;
        converter.Convert(reinterpret_cast<const BYTE*>(frame), 1, out);
        const std::vector<short> expected = {c.expected, c.expected};
        EXPECT_EQ(expected, out) << c.name;
    }
    // Through the resampler: a burst of them inside a tone leaves the tone as it was around it.
    for (const Case& c : cases) {
        const Format f = {Kind::Float32, 48000, 2, KSAUDIO_SPEAKER_STEREO};
        MixFormatConverter converter;
        ASSERT_TRUE(converter.Configure(WaveOf(f).Format));
        const std::vector<BYTE> bytes = StereoFloat(96000, [&](size_t i) {
            return i >= 24000 && i < 24010 ? c.value : 0.25 * std::sin(2 * kPi * 1000.0 * i / 48000);
        });
        const std::vector<short> left = LeftChannel(ConvertInPackets(converter, f, bytes, {480}));
        ASSERT_GT(left.size(), 88200u - 1000) << c.name;
        for (short value : left) {
            // The filter rings a little around a sudden step, by a tenth of the step or so.
            ASSERT_GE(value, c.value < 0 ? -32768 : c.value > 0 ? -16384 : -10000) << c.name;
            ASSERT_LE(value, c.value > 0 ? 32767 : c.value < 0 ? 16384 : 10000) << c.name;
        }
        EXPECT_NEAR(Decibels(0.25), Decibels(Amplitude(left.data() + 44100, 22050, 1000)), 0.05) << c.name;
    }
}

// A 44100 Hz stereo output whose samples all fit 16 bits is recorded bit for bit: every
// 16-bit value, in each sample type, comes out as it went in (a float sample of n / 32768
// and an integer one of n shifted up are the 16-bit value n).
TEST(MixFormatConverterTest, SixteenBitValuesPassThroughUnchanged)
{
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"16-bit", Kind::Int16},
        {"24-bit", Kind::Int24},
        {"32-bit", Kind::Int32},
        {"float", Kind::Float32},
    };
    // Every value once on the left, and on the right the same values in the other order.
    std::vector<short> in;
    for (int n = -32768; n <= 32767; ++n) {
        in.push_back(static_cast<short>(n));
        in.push_back(static_cast<short>(-1 - n));
    }
    for (const Case& c : cases) {
        const Format f = {c.kind, 44100, 2, 0};
        std::vector<BYTE> bytes;
        for (short value : in) {
            switch (c.kind) {
            case Kind::Int16:
                Append(value, bytes);
                break;
            case Kind::Int24:
                bytes.push_back(0);
                Append(value, bytes);
                break;
            case Kind::Int32:
                Append(static_cast<int>(static_cast<unsigned>(static_cast<int>(value)) << 16), bytes);
                break;
            case Kind::Float32:
                Append(static_cast<float>(value) / 32768.0f, bytes);
                break;
            }
        }
        MixFormatConverter converter;
        ASSERT_TRUE(converter.Configure(WaveOf(f).Format)) << c.name;
        const std::vector<short> out = ConvertInPackets(converter, f, bytes, {441});
        ASSERT_EQ(in.size(), out.size()) << c.name;
        size_t changed = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            changed += in[i] != out[i];
        }
        std::printf("%s: %zu of %zu samples changed\n", c.name, changed, in.size());
        EXPECT_EQ(0u, changed) << c.name;
    }
}

// The usual down-mix: fronts to their own side at unity, the centre and the surrounds at
// -3 dB, a back centre at -6 dB to each side, the low-frequency channel left out. A stereo
// program played on a surround output is therefore recorded as loud as on a stereo one.
TEST(MixFormatConverterTest, SurroundFoldsDownAtTheUsualWeights)
{
    const double kMinus3dB = 0.70710678;
    struct Layout {
        const char* name;
        WORD channels;
        DWORD mask;
    };
    const Layout layouts[] = {
        {"stereo", 2, KSAUDIO_SPEAKER_STEREO},
        {"quad", 4, KSAUDIO_SPEAKER_QUAD},
        {"5.1", 6, KSAUDIO_SPEAKER_5POINT1},
        {"5.1 side", 6, KSAUDIO_SPEAKER_5POINT1_SURROUND},
        {"7.1", 8, KSAUDIO_SPEAKER_7POINT1_SURROUND},
        {"6.1 with back centre", 7, KSAUDIO_SPEAKER_5POINT1 | SPEAKER_BACK_CENTER},
    };
    auto half = [](size_t, DWORD) { return 0.5; };
    for (const Layout& layout : layouts) {
        const Format f = {Kind::Float32, 44100, layout.channels, layout.mask};
        DWORD mask = layout.mask;
        for (int channel = 0; channel < layout.channels; ++channel) {
            const DWORD speaker = mask & (~mask + 1);
            mask &= ~speaker;
            double left = 0;
            double right = 0;
            switch (speaker) {
            case SPEAKER_FRONT_LEFT: left = 1; break;
            case SPEAKER_FRONT_RIGHT: right = 1; break;
            case SPEAKER_FRONT_CENTER: left = right = kMinus3dB; break;
            case SPEAKER_BACK_LEFT: case SPEAKER_SIDE_LEFT: left = kMinus3dB; break;
            case SPEAKER_BACK_RIGHT: case SPEAKER_SIDE_RIGHT: right = kMinus3dB; break;
            case SPEAKER_BACK_CENTER: left = right = 0.5; break;
            default: break;
            }
            MixFormatConverter converter;
            ASSERT_TRUE(converter.Configure(WaveOf(f).Format));
            const std::vector<short> out = ConvertInPackets(converter, f, Frames(f, 10, {channel}, half), {10});
            ASSERT_EQ(20u, out.size());
            EXPECT_NEAR(16383.5 * left, out[18], 1.0) << layout.name << " channel " << channel;
            EXPECT_NEAR(16383.5 * right, out[19], 1.0) << layout.name << " channel " << channel;
        }
        // A stereo program on the fronts: exactly what a stereo output records.
        MixFormatConverter converter;
        ASSERT_TRUE(converter.Configure(WaveOf(f).Format));
        const std::vector<short> out = ConvertInPackets(converter, f, Frames(f, 10, {0, 1}, half), {10});
        EXPECT_EQ(16384, out[18]) << layout.name;
        EXPECT_EQ(16384, out[19]) << layout.name;
    }
}

// Where the weighted sum would pass full scale, a limiter lowers it just enough, both sides
// alike, and gives the level back within a fraction of a second once it is no longer needed.
TEST(MixFormatConverterTest, SurroundSumIsLimitedOnlyWhereItWouldClip)
{
    const Format f = {Kind::Float32, 44100, 6, KSAUDIO_SPEAKER_5POINT1};
    // Every channel at 0.9 for half a second (the left sum 0.9 * (1 + 2 * 0.707) = 2.17),
    // then the fronts alone at 0.5 for a second.
    std::vector<BYTE> bytes;
    for (size_t i = 0; i < 66150; ++i) {
        for (int c = 0; c < 6; ++c) {
            const double value = i < 22050 ? 0.9 : (c < 2 ? 0.5 : 0.0);
            Append(static_cast<float>(value), bytes);
        }
    }
    MixFormatConverter converter;
    ASSERT_TRUE(converter.Configure(WaveOf(f).Format));
    const std::vector<short> out = ConvertInPackets(converter, f, bytes, {441});
    ASSERT_EQ(132300u, out.size());
    for (size_t j = 0; j < 22050; ++j) {
        ASSERT_EQ(out[2 * j], out[2 * j + 1]) << j;
        ASSERT_GE(out[2 * j], 32767 - 33) << j; // within 0.01 dB below full scale
    }
    // The fronts come back to unity: within 0.1 dB a quarter of a second later.
    for (size_t j = 22050 + 11025; j < 44100; ++j) {
        ASSERT_GE(out[2 * j], 16384 * 0.989) << j;
        ASSERT_LE(out[2 * j], 16384) << j;
    }
    // and at exactly unity once it has come all the way back.
    EXPECT_EQ(16384, out[2 * 66149]);
    EXPECT_EQ(16384, out[2 * 66149 + 1]);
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
