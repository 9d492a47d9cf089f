// The player on real files, an MP3 made by the recorder's encoder and a WAV file, played to
// the test speakers, whose monitor is recorded to hear what came out.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

#include "PcmTone.h"
#include "PlayerTesting.h"
#include "SpeakerMonitor.h"
#include "Tunewell.h"

namespace {

// One MPEG-1 Layer III frame, 1152 samples at 44100 Hz.
const __int64 kMp3FrameUnits = 1152 * kUnitsPerSecond / 44100;
// Below this the monitor counts as silent; the tone's level is about 11,500.
const double kSilence = 100;

class TunewellPlayback : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_monitor.IsOpen()) << "no waveIn device for the speakers' monitor"; }

    __int64 Position()
    {
        __int64 position = -1;
        m_player->GetCurrTime(&position);
        return position;
    }

    // Seconds of playing position gained per second of wall-clock time over about a second.
    double AdvanceRate()
    {
        const double start = Now();
        const __int64 from = Position();
        Sleep(1000);
        return double(Position() - from) / kUnitsPerSecond / (Now() - start);
    }

    // The monitor hears the tone, at no less than about half its level. On a loaded machine the
    // monitor's capture can lose a few packets, which raises the apparent pitch by the share
    // lost, so the pitch is allowed 6 %: still far from anything else the speakers could carry.
    void ExpectToneHeard()
    {
        const std::vector<BYTE> heard = m_monitor.Record(1500);
        ASSERT_FALSE(heard.empty());
        EXPECT_NEAR(DominantFrequency(heard), kToneHz, kToneHz * 0.06);
        EXPECT_GT(RootMeanSquare(heard, 0.25), 5000);
        std::cout << "heard " << DominantFrequency(heard) << " Hz at RMS " << RootMeanSquare(heard, 0.25) << "\n";
    }
    // The monitor hears nothing.
    void ExpectSilence()
    {
        // The sound system may still hold a little of what was played, so the second half of
        // the recording counts.
        const std::vector<BYTE> heard = m_monitor.Record(1000);
        ASSERT_FALSE(heard.empty());
        EXPECT_LT(RootMeanSquare(heard, 0.5), kSilence);
    }

    SpeakerMonitor m_monitor;
    std::unique_ptr<CTunewell> m_player{new CTunewell};
};

TEST_F(TunewellPlayback, AnMp3OfTheEncoderLoadsWithItsDurationReadyToPlay)
{
    const double start = Now();
    ASSERT_TRUE(m_player->LoadFile(ToneMp3().c_str()));
    std::cout << "loaded in " << Now() - start << " s\n";
    __int64 total = -1;
    EXPECT_EQ(m_player->GetTotalTime(&total), S_OK);
    EXPECT_NEAR(double(total), kMp3Seconds * kUnitsPerSecond, double(kMp3FrameUnits));
    std::cout << "total time " << total << "\n";
    EXPECT_EQ(m_player->GetCurrPlayState(), 0u);
    EXPECT_EQ(Position(), 0);
    EXPECT_TRUE(m_player->ChangePlayState(0));
    EXPECT_EQ(m_player->GetCurrPlayState(), 0u);
    ExpectSilence();
}

TEST_F(TunewellPlayback, PlaysTheToneToTheSpeakersAsThePositionAdvances)
{
    ASSERT_TRUE(m_player->LoadFile(ToneMp3().c_str()));
    ASSERT_EQ(m_player->PlayOrPause(PLAYOP_PLAY), 1);
    EXPECT_EQ(m_player->GetCurrPlayState(), 1u);
    const double rate = AdvanceRate();
    EXPECT_NEAR(rate, 1.0, 0.1);
    std::cout << "position advance " << rate << " s per second\n";
    ExpectToneHeard();
    EXPECT_EQ(m_player->GetCurrPlayState(), 1u);
}

TEST_F(TunewellPlayback, PauseHoldsThePositionInSilenceAndPlayResumesFromIt)
{
    ASSERT_TRUE(m_player->LoadFile(ToneMp3().c_str()));
    ASSERT_EQ(m_player->PlayOrPause(PLAYOP_PLAY), 1);
    Sleep(800);
    ASSERT_EQ(m_player->PlayOrPause(PLAYOP_PAUSE), 1);
    EXPECT_EQ(m_player->GetCurrPlayState(), 2u);
    const __int64 held = Position();
    EXPECT_GT(held, kUnitsPerSecond / 2);
    ExpectSilence();
    EXPECT_NEAR(double(Position()), double(held), kUnitsPerSecond / 100.0);
    EXPECT_EQ(m_player->GetCurrPlayState(), 2u);

    ASSERT_EQ(m_player->PlayOrPause(PLAYOP_PLAY), 1);
    EXPECT_EQ(m_player->GetCurrPlayState(), 1u);
    const __int64 resumedAt = Position();
    EXPECT_NEAR(double(resumedAt), double(held), kUnitsPerSecond / 10.0);
    EXPECT_NEAR(AdvanceRate(), 1.0, 0.1);
    ExpectToneHeard();
}

TEST_F(TunewellPlayback, StopEndsTheSoundAndGoesBackToTheStart)
{
    ASSERT_TRUE(m_player->LoadFile(ToneMp3().c_str()));
    ASSERT_EQ(m_player->PlayOrPause(PLAYOP_PLAY), 1);
    Sleep(800);
    ASSERT_EQ(m_player->PlayOrPause(PLAYOP_STOP), 1);
    EXPECT_EQ(m_player->GetCurrPlayState(), 0u);
    EXPECT_EQ(Position(), 0);
    ExpectSilence();

    // Played again, the file starts over.
    ASSERT_EQ(m_player->PlayOrPause(PLAYOP_PLAY), 1);
    Sleep(300);
    EXPECT_LT(Position(), kUnitsPerSecond * 3 / 4);
    EXPECT_EQ(m_player->GetCurrPlayState(), 1u);
}

TEST_F(TunewellPlayback, AtTheEndOfTheFileThePlayerStopsAndRewindsByItself)
{
    ASSERT_TRUE(m_player->LoadFile(ToneWav().c_str()));
    __int64 total = -1;
    m_player->GetTotalTime(&total);
    EXPECT_NEAR(double(total), kWavSeconds * kUnitsPerSecond, kUnitsPerSecond / 1000.0);
    const double start = Now();
    ASSERT_EQ(m_player->PlayOrPause(PLAYOP_PLAY), 1);
    ASSERT_TRUE(WaitUntil(DWORD(kWavSeconds * 1000) + 5000, [&] { return m_player->GetCurrPlayState() != 1; }));
    const double played = Now() - start;
    EXPECT_GT(played, kWavSeconds - 0.2);
    std::cout << "a file of " << kWavSeconds << " s ended after " << played << " s\n";
    EXPECT_EQ(m_player->GetCurrPlayState(), 0u);
    EXPECT_EQ(Position(), 0);
    ExpectSilence();

    // The recorder's Play at that point asks for a pause, then for play.
    EXPECT_EQ(m_player->PlayOrPause(PLAYOP_PAUSE), 1);
    EXPECT_EQ(m_player->PlayOrPause(PLAYOP_PLAY), 1);
    EXPECT_EQ(m_player->GetCurrPlayState(), 1u);
}

TEST_F(TunewellPlayback, LoadingAnotherFileEndsThePlayingOne)
{
    ASSERT_TRUE(m_player->LoadFile(ToneMp3().c_str()));
    ASSERT_EQ(m_player->PlayOrPause(PLAYOP_PLAY), 1);
    Sleep(500);
    ASSERT_TRUE(m_player->LoadFile(ToneWav().c_str()));
    EXPECT_EQ(m_player->GetCurrPlayState(), 0u);
    EXPECT_EQ(Position(), 0);
    __int64 total = -1;
    m_player->GetTotalTime(&total);
    EXPECT_NEAR(double(total), kWavSeconds * kUnitsPerSecond, kUnitsPerSecond / 1000.0);
    ExpectSilence();
}

// The recorder plays a copy of the chosen file with ".mp3" appended to its name, so a WAV file
// may well end in ".wav.mp3"; and its users name their files in Chinese.
TEST_F(TunewellPlayback, FilesArePlayedByWhatTheyHoldWhateverTheirNames)
{
    struct Case {
        const wchar_t* name;
        const std::wstring& original;
        double seconds;
    };
    for (const Case& c : {Case{L"\u4e00\u5343\u8d6b.wav.mp3", ToneWav(), kWavSeconds},
                          Case{L"\u6b4c tone.mp3.mp3", ToneMp3(), kMp3Seconds}}) {
        SCOPED_TRACE(testing::Message() << "a copy of " << (c.seconds == kWavSeconds ? "the WAV" : "the MP3"));
        const std::wstring copy = MediaPath(c.name);
        ASSERT_TRUE(CopyFileW(c.original.c_str(), copy.c_str(), FALSE));
        ASSERT_TRUE(m_player->LoadFile(copy.c_str()));
        __int64 total = -1;
        m_player->GetTotalTime(&total);
        EXPECT_NEAR(double(total), c.seconds * kUnitsPerSecond, double(kMp3FrameUnits));
        ASSERT_EQ(m_player->PlayOrPause(PLAYOP_PLAY), 1);
        ExpectToneHeard();
    }
}

TEST_F(TunewellPlayback, DeletingThePlayerWhilePlayingEndsTheSound)
{
    ASSERT_TRUE(m_player->LoadFile(ToneMp3().c_str()));
    ASSERT_EQ(m_player->PlayOrPause(PLAYOP_PLAY), 1);
    ExpectToneHeard();
    CTunewell* player = m_player.release();
    ASSERT_TRUE(RunWithin(5000, [player] { delete player; }));
    ExpectSilence();
}

} // namespace
