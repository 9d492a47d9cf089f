// CMp3Encoder with the real lame_enc.dll: the file it makes is checked by parsing its frames
// and with the host's ffprobe and ffmpeg.

#include <gtest/gtest.h>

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

} // namespace
