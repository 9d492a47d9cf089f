// Built twice: beside no lame_enc.dll at all, and beside one that lacks a required entry
// point. EXPECTED_LOAD_ERROR is the box each must show once, at construction.

#include <gtest/gtest.h>

#include <vector>

#include "MessageBoxRecorder.h"
#include "Mp3Encoder.h"
#include "PcmBytes.h"
#include "PcmTone.h"
#include "TempFolder.h"

namespace {

TEST(Mp3EncoderWithoutUsableLame, ReportsOnceThenDropsEverythingSilently)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring existing = (folder / L"earlier take.mp3");
    const std::wstring fresh = (folder / L"new take.mp3");
    TempFolder::Write(existing, "keep me");

    CMp3Encoder encoder;
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"" EXPECTED_LOAD_ERROR});
    boxes.Clear();
    // Kept for the window, which says it again when a recording cannot start for it.
    EXPECT_STREQ(encoder.LoadError(), L"" EXPECTED_LOAD_ERROR);

    EXPECT_FALSE(encoder.Open(existing.c_str(), PcmFormat(44100, 16, 2)));
    EXPECT_FALSE(encoder.Open(fresh.c_str(), PcmFormat(44100, 16, 2)));
    encoder.m_InputFormat = PcmFormat(44100, 16, 2);
    const std::vector<BYTE> pcm = MakeStereoTone(1000, 0.1);
    const WAVEHDR block = Block(pcm.data(), static_cast<DWORD>(pcm.size()));
    EXPECT_TRUE(encoder.EncodeBuffer(&block));
    encoder.Finish();

    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(TempFolder::Contents(existing), "keep me");
    EXPECT_FALSE(TempFolder::Exists(fresh));
}

} // namespace
