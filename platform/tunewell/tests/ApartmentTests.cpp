// The player from threads in every COM state: none, a single-threaded apartment, the
// multi-threaded apartment, and one that comes and goes while the player lives (as the
// recorder's UI thread enters COM only while its device panels exist). The player works in
// each and leaves the caller's apartment as it found it.

#include <gtest/gtest.h>

#include <objbase.h>

#include <memory>
#include <string>

#include "PlayerTesting.h"
#include "Tunewell.h"

namespace {

enum Apartment { NONE, STA, MTA };

// What entering a single-threaded apartment answers on a thread in that state, by COM's rules:
// S_OK on a thread outside COM, S_FALSE in an STA, RPC_E_CHANGED_MODE in the MTA.
HRESULT ProbeApartment()
{
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr))
        CoUninitialize();
    return hr;
}

const HRESULT kProbeIn[] = {S_OK, S_FALSE, RPC_E_CHANGED_MODE};

struct Outcome {
    bool loaded = false;
    int played = 0;
    unsigned stateWhilePlaying = 0;
    __int64 advanced = 0;
    int stopped = 0;
    HRESULT probeAfter = E_UNEXPECTED;
};

// Loads, plays for half a second, stops and deletes a player on the calling thread.
void Exercise(Outcome* outcome)
{
    std::unique_ptr<CTunewell> player(new CTunewell);
    outcome->loaded = player->LoadFile(ToneMp3().c_str());
    outcome->played = player->PlayOrPause(PLAYOP_PLAY);
    Sleep(500);
    outcome->stateWhilePlaying = player->GetCurrPlayState();
    player->GetCurrTime(&outcome->advanced);
    outcome->stopped = player->PlayOrPause(PLAYOP_STOP);
}

void ExpectPlayed(const Outcome& outcome)
{
    EXPECT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.played, 1);
    EXPECT_EQ(outcome.stateWhilePlaying, 1u);
    EXPECT_GT(outcome.advanced, kUnitsPerSecond / 4);
    EXPECT_EQ(outcome.stopped, 1);
}

std::string ApartmentName(const ::testing::TestParamInfo<Apartment>& info)
{
    const char* names[] = {"NoCom", "SingleThreaded", "MultiThreaded"};
    return names[info.param];
}

class TunewellOnAThread : public ::testing::TestWithParam<Apartment> {};

TEST_P(TunewellOnAThread, PlaysAndLeavesTheApartmentAsItWas)
{
    const Apartment apartment = GetParam();
    auto outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(RunWithin(20000, [apartment, outcome] {
        if (apartment != NONE)
            CoInitializeEx(nullptr, apartment == STA ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
        Exercise(outcome.get());
        outcome->probeAfter = ProbeApartment();
        if (apartment != NONE)
            CoUninitialize();
    }));
    ExpectPlayed(*outcome);
    EXPECT_EQ(outcome->probeAfter, kProbeIn[apartment]);
}

INSTANTIATE_TEST_SUITE_P(Apartments, TunewellOnAThread, ::testing::Values(NONE, STA, MTA), ApartmentName);

TEST(TunewellAcrossApartments, KeepsPlayingWhileTheCallersApartmentComesAndGoes)
{
    struct Steps {
        bool loaded = false;
        HRESULT probeWithPlayer = E_UNEXPECTED;
        unsigned stateAfterLeaving = 0;
        __int64 before = 0, after = 0;
        int paused = 0, stopped = 0;
        HRESULT probeAtEnd = E_UNEXPECTED;
    };
    auto steps = std::make_shared<Steps>();
    ASSERT_TRUE(RunWithin(20000, [steps] {
        // Made outside COM: the player must not have entered COM on this thread.
        std::unique_ptr<CTunewell> player(new CTunewell);
        steps->probeWithPlayer = ProbeApartment();
        // A device panel appears: the thread enters an apartment; the file loads and plays.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        steps->loaded = player->LoadFile(ToneMp3().c_str());
        player->PlayOrPause(PLAYOP_PLAY);
        Sleep(300);
        // The panel goes: the apartment ends while the file plays on.
        CoUninitialize();
        steps->stateAfterLeaving = player->GetCurrPlayState();
        player->GetCurrTime(&steps->before);
        Sleep(500);
        player->GetCurrTime(&steps->after);
        steps->paused = player->PlayOrPause(PLAYOP_PAUSE);
        steps->stopped = player->PlayOrPause(PLAYOP_STOP);
        player.reset();
        steps->probeAtEnd = ProbeApartment();
    }));
    EXPECT_EQ(steps->probeWithPlayer, S_OK);
    EXPECT_TRUE(steps->loaded);
    EXPECT_EQ(steps->stateAfterLeaving, 1u);
    EXPECT_GT(steps->after - steps->before, kUnitsPerSecond / 4);
    EXPECT_EQ(steps->paused, 1);
    EXPECT_EQ(steps->stopped, 1);
    EXPECT_EQ(steps->probeAtEnd, S_OK);
}

} // namespace
