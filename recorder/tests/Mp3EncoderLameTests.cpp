// CMp3Encoder with the real lame_enc.dll: the file it makes is checked by parsing its frames
// and with the host's ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KeyValues.h"
#include "LinuxCommand.h"
#include "MessageBoxRecorder.h"
#include "Mp3File.h"
#include "PcmTone.h"
#include "RecordedFile.h"
#include "TempFolder.h"

namespace {

std::vector<BYTE> ReadAllBytes(const std::wstring& path)
{
    const std::string bytes = TempFolder::Contents(path);
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

const int kRate = 44100;
const int kFrameSamples = 1152;
const double kSeconds = 5.0;
const int kFedSamples = static_cast<int>(kSeconds * kRate);

struct FrameHeader {
    int versionBits;   // 3: MPEG-1
    int layerBits;     // 1: Layer III
    int bitrateIndex;  // 9: 128 kbit/s for MPEG-1 Layer III
    int rateIndex;     // 0: 44100 Hz for MPEG-1
    int padding;
    int modeBits;      // 1: joint stereo
    bool protectedByCrc;
};

bool ParseHeader(const std::vector<BYTE>& file, size_t at, FrameHeader* header)
{
    if (at + 4 > file.size() || file[at] != 0xFF || (file[at + 1] & 0xE0) != 0xE0)
        return false;
    header->versionBits = (file[at + 1] >> 3) & 3;
    header->layerBits = (file[at + 1] >> 1) & 3;
    header->protectedByCrc = (file[at + 1] & 1) == 0;
    header->bitrateIndex = file[at + 2] >> 4;
    header->rateIndex = (file[at + 2] >> 2) & 3;
    header->padding = (file[at + 2] >> 1) & 1;
    header->modeBits = file[at + 3] >> 6;
    return true;
}

// Frames of a 128 kbit/s, 44100 Hz MPEG-1 Layer III stream.
int FrameBytes(const FrameHeader& header)
{
    return 144 * 128000 / 44100 + header.padding;
}

// Walks the file frame by frame: every frame must be MPEG-1 Layer III, 44100 Hz, 128 kbit/s,
// joint stereo, without CRC, back to back up to the end of the file.
void CheckFrames(const std::vector<BYTE>& file, int* frames)
{
    *frames = 0;
    size_t at = 0;
    FrameHeader header;
    while (at < file.size() && ParseHeader(file, at, &header)) {
        SCOPED_TRACE("frame " + std::to_string(*frames));
        ASSERT_EQ(header.versionBits, 3);
        ASSERT_EQ(header.layerBits, 1);
        ASSERT_EQ(header.bitrateIndex, 9);
        ASSERT_EQ(header.rateIndex, 0);
        ASSERT_EQ(header.modeBits, 1);
        ASSERT_FALSE(header.protectedByCrc);
        at += static_cast<size_t>(FrameBytes(header));
        ++*frames;
    }
    EXPECT_EQ(at, file.size()) << "bytes after the last frame";
}

struct TagFacts {
    int frames;
    int delay;
    int padding;
};

DWORD BigEndian(const std::vector<BYTE>& file, size_t at)
{
    return (DWORD(file[at]) << 24) | (DWORD(file[at + 1]) << 16) | (DWORD(file[at + 2]) << 8) | file[at + 3];
}

// The first frame carries the Info tag (the constant-rate form of the Xing tag) after the
// header and 32 bytes of side information, then LAME's extension with the encoder delay and
// the end padding, 12 bits each.
void CheckInfoTag(const std::vector<BYTE>& file, TagFacts* facts)
{
    const size_t tag = 4 + 32;
    const size_t lame = tag + 120;
    ASSERT_GT(file.size(), lame + 24);
    ASSERT_EQ(std::string(file.begin() + tag, file.begin() + tag + 4), "Info");
    ASSERT_TRUE(BigEndian(file, tag + 4) & 1) << "no frame count in the tag";
    facts->frames = static_cast<int>(BigEndian(file, tag + 8));
    ASSERT_EQ(std::string(file.begin() + lame, file.begin() + lame + 4), "LAME");
    facts->delay = (file[lame + 21] << 4) | (file[lame + 22] >> 4);
    facts->padding = ((file[lame + 22] & 0x0F) << 8) | file[lame + 23];
}

class Mp3EncoderWithLame : public ::testing::Test {
protected:
    void Encode(const std::wstring& path, const std::vector<BYTE>& pcm) { ASSERT_TRUE(WriteMp3File(path, pcm)); }

    MessageBoxRecorder m_boxes;
    TempFolder m_folder;
};

TEST_F(Mp3EncoderWithLame, EncodesAToneIntoConstantRateJointStereoWithAnInfoTag)
{
    // A Chinese name, so LAME's own reopening of the file for the tag goes by the ANSI name.
    const std::wstring path = (m_folder / L"\u4e00\u5343\u8d6b tone.mp3");
    Encode(path, MakeStereoTone(1000, kSeconds));
    EXPECT_TRUE(m_boxes.Texts().empty());
    const std::vector<BYTE> file = ReadAllBytes(path);
    ASSERT_GT(file.size(), 1000u);

    int frames = 0;
    ASSERT_NO_FATAL_FAILURE(CheckFrames(file, &frames));
    TagFacts tag;
    ASSERT_NO_FATAL_FAILURE(CheckInfoTag(file, &tag));
    EXPECT_EQ(tag.frames, frames - 1);
    EXPECT_EQ(tag.frames * kFrameSamples, kFedSamples + tag.delay + tag.padding);
    EXPECT_LT(tag.padding, 2 * kFrameSamples);

    // ffprobe's view of the same file.
    const std::string mp3 = ShellQuote(UnixPath(path));
    std::string probe;
    ASSERT_EQ(RunLinuxCommand(m_folder.Path(),
                              "ffprobe -v error -show_entries "
                              "stream=codec_name,sample_rate,channels,bit_rate:format=format_name,duration "
                              "-of default=noprint_wrappers=1 " + mp3,
                              &probe), 0)
        << probe;
    std::map<std::string, std::string> facts = KeyValues(probe);
    EXPECT_EQ(facts["format_name"], "mp3");
    EXPECT_EQ(facts["codec_name"], "mp3");
    EXPECT_EQ(facts["sample_rate"], "44100");
    EXPECT_EQ(facts["channels"], "2");
    EXPECT_EQ(facts["bit_rate"], "128000");
    const double duration = atof(facts["duration"].c_str());
    const double frameSeconds = double(kFrameSamples) / kRate;
    EXPECT_GE(duration, kSeconds - frameSeconds) << probe;
    // ffprobe may count the encoder's delay and padding into the duration.
    EXPECT_LE(duration, kSeconds + double(tag.delay + tag.padding) / kRate + frameSeconds) << probe;
    std::cout << "ffprobe:\n"
              << probe << "frames=" << frames << " delay=" << tag.delay << " padding=" << tag.padding << "\n";

    // Decoded, the tone is still 1 kHz.
    const std::wstring raw = (m_folder / L"decoded.raw");
    std::string log;
    ASSERT_EQ(RunLinuxCommand(m_folder.Path(),
                              "ffmpeg -v error -y -i " + mp3 + " -f s16le -ac 1 " + ShellQuote(UnixPath(raw)), &log),
              0)
        << log;
    const std::vector<BYTE> decoded = ReadAllBytes(raw);
    ASSERT_GT(decoded.size(), static_cast<size_t>(kRate) * 2 * 4);
    EXPECT_NEAR(DominantFrequency(decoded), 1000.0, 10.0);
    // ffmpeg trims the delay and padding the tag announces: what comes out is what went in.
    EXPECT_NEAR(static_cast<double>(decoded.size() / 2), kFedSamples, kFrameSamples);
    std::cout << "decoded samples=" << decoded.size() / 2 << "\n";
}

TEST_F(Mp3EncoderWithLame, ADemandingSignalStaysAtTheConstantRate)
{
    // Noise would make a variable-rate encoder climb well above 128 kbit/s.
    std::vector<BYTE> pcm(static_cast<size_t>(kRate) * 4 * 2);
    uint32_t seed = 12345;
    for (BYTE& byte : pcm) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<BYTE>(seed >> 24);
    }
    const std::wstring path = (m_folder / L"noise.mp3");
    Encode(path, pcm);
    EXPECT_TRUE(m_boxes.Texts().empty());
    const std::vector<BYTE> file = ReadAllBytes(path);
    int frames = 0;
    ASSERT_NO_FATAL_FAILURE(CheckFrames(file, &frames));
    TagFacts tag;
    ASSERT_NO_FATAL_FAILURE(CheckInfoTag(file, &tag));
    EXPECT_EQ(tag.frames, frames - 1);
}

// One tone per channel, as a case of the table below.
struct ChannelTone {
    double frequency;
    double amplitude; // of full scale
};

std::vector<BYTE> MakeTwoTones(const ChannelTone& left, const ChannelTone& right, double seconds)
{
    const int frames = static_cast<int>(seconds * kRate);
    std::vector<BYTE> pcm(static_cast<size_t>(frames) * 4);
    SHORT* samples = reinterpret_cast<SHORT*>(pcm.data());
    const double twoPi = 2 * 3.14159265358979323846;
    const ChannelTone* tones[] = {&left, &right};
    for (int i = 0; i < frames; ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            const ChannelTone& tone = *tones[channel];
            samples[2 * i + channel] =
                static_cast<SHORT>(std::lround(tone.amplitude * 32767 * std::sin(twoPi * tone.frequency * i / kRate)));
        }
    }
    return pcm;
}

// The ratio, in dB, of the input's power to that of what the decoded samples add to it, at
// the best alignment within a frame either way (ffmpeg trims the delay the tag announces, so no
// shift is needed, or whole periods of a tone) and at the best gain: the level is checked apart.
double SignalToErrorDb(const std::vector<short>& input, const std::vector<short>& decoded, int* bestShift)
{
    const size_t from = input.size() / 4;
    const size_t count = input.size() / 2;
    double best = -1e9;
    for (int shift = -kFrameSamples; shift <= kFrameSamples; ++shift) {
        double inIn = 0, inOut = 0, outOut = 0;
        for (size_t i = from; i < from + count; ++i) {
            const long long at = static_cast<long long>(i) + shift;
            const double out = at >= 0 && at < static_cast<long long>(decoded.size()) ? decoded[at] : 0;
            inIn += double(input[i]) * input[i];
            inOut += input[i] * out;
            outOut += out * out;
        }
        // The error left by the best gain g = inOut / inIn: outOut - 2 g inOut + g^2 inIn.
        const double error = outOut - inOut * inOut / inIn;
        const double db = 10 * std::log10(inIn / std::max(error, 1.0));
        if (db > best) {
            best = db;
            *bestShift = shift;
        }
    }
    return best;
}

std::vector<short> Channel(const std::vector<BYTE>& stereo16, int channel)
{
    const SHORT* samples = reinterpret_cast<const SHORT*>(stereo16.data());
    std::vector<short> mono(stereo16.size() / 4);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = samples[2 * i + channel];
    return mono;
}

// Decoded by ffmpeg, every channel keeps its own tone at its own level and follows the input
// closely, sample by sample: a mistranslated encoder can still write well-formed frames, but
// not this.
TEST_F(Mp3EncoderWithLame, DecodedChannelsMatchTheInput)
{
    const struct {
        const char* name;
        ChannelTone left, right;
    } cases[] = {
        {"different tones", {440, 0.5}, {1000, 0.25}},
        {"one loud tone on both", {3000, 0.8}, {3000, 0.8}},
        {"quiet tones", {250, 0.02}, {4400, 0.05}},
    };
    const double seconds = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> pcm = MakeTwoTones(c.left, c.right, seconds);
        const std::wstring path = m_folder / L"tones.mp3";
        const std::wstring raw = m_folder / L"tones.raw";
        Encode(path, pcm);
        std::string log;
        ASSERT_EQ(RunLinuxCommand(m_folder.Path(),
                                  "ffmpeg -v error -y -i " + ShellQuote(UnixPath(path)) + " -f s16le -ac 2 " +
                                      ShellQuote(UnixPath(raw)),
                                  &log),
                  0)
            << log;
        const std::vector<BYTE> decoded = ReadAllBytes(raw);
        ASSERT_NEAR(static_cast<double>(decoded.size() / 4), seconds * kRate, kFrameSamples);
        const ChannelTone tones[] = {c.left, c.right};
        for (int channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel == 0 ? "left" : "right");
            const ChannelTone& tone = tones[channel];
            const std::vector<short> in = Channel(pcm, channel);
            const std::vector<short> out = Channel(decoded, channel);
            std::vector<BYTE> outBytes(out.size() * 2);
            memcpy(outBytes.data(), out.data(), outBytes.size());
            EXPECT_NEAR(DominantFrequency(outBytes), tone.frequency, 10.0);
            const double level = ToneLevel(out, out.size() / 4, out.size() / 2, tone.frequency);
            const double levelDb = 20 * std::log10(level / (tone.amplitude * 32767));
            // LAME lowers the level a little at this bit rate against clipping (about 0.4 dB).
            EXPECT_NEAR(levelDb, 0.0, 1.0) << "amplitude " << level;
            int shift = 0;
            const double snr = SignalToErrorDb(in, out, &shift);
            EXPECT_GT(snr, 40.0) << "best at a shift of " << shift << " samples";
            std::cout << c.name << (channel == 0 ? " left" : " right") << ": level " << levelDb
                      << " dB, signal to error " << snr << " dB at a shift of " << shift << "\n";
        }
    }
}

} // namespace
