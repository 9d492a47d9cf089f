// Which requests the player carries out in which state, read back from the player and from
// its DirectShow graph, and what it reports with nothing loaded or with arguments it does not
// know.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "PlaybackGraph.h"
#include "PlaybackGraphMaker.h"
#include "PlayerTesting.h"
#include "StateRecordingGraph.h"
#include "Tunewell.h"

namespace {

enum Start { STOPPED, PLAYING, PAUSED };

// Brings a player with the tone loaded into a state, by the recorder's own requests.
void Reach(CTunewell& player, Start start)
{
    ASSERT_TRUE(player.LoadFile(ToneMp3().c_str()));
    if (start != STOPPED) {
        ASSERT_EQ(player.PlayOrPause(PLAYOP_PLAY), 1);
    }
    if (start == PAUSED) {
        ASSERT_EQ(player.PlayOrPause(PLAYOP_PAUSE), 1);
    }
}

struct RequestCase {
    const char* name;
    Start start;
    std::function<int(CTunewell&)> request;
    int result;      // non-zero: carried out
    unsigned state;  // GetCurrPlayState afterwards
};

std::string CaseName(const ::testing::TestParamInfo<RequestCase>& info)
{
    return info.param.name;
}

// The DirectShow state of each state the player reports.
const FILTER_STATE kGraphState[] = {State_Stopped, State_Running, State_Paused};

// Players make DirectShow graphs as they always do, each recording its state on the player's
// thread after every request, where the test reads it.
class TunewellRequest : public ::testing::TestWithParam<RequestCase> {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::shared_ptr<GraphStates> states = m_states;
        SetPlaybackGraphMaker([states] {
            return std::unique_ptr<IPlaybackGraph>(
                new StateRecordingGraph(std::unique_ptr<IPlaybackGraph>(new CPlaybackGraph), states->Add()));
        });
    }
    void TearDown() override
    {
        SetPlaybackGraphMaker(nullptr);
        CoUninitialize();
    }

    std::shared_ptr<GraphStates> m_states = std::make_shared<GraphStates>();
};

TEST_P(TunewellRequest, IsCarriedOutOrRefusedAndLeavesThePlayerAndItsGraphInTheExpectedState)
{
    const RequestCase& c = GetParam();
    CTunewell player;
    ASSERT_NO_FATAL_FAILURE(Reach(player, c.start));
    ASSERT_EQ(m_states->Count(), 1);
    EXPECT_EQ(c.request(player) != 0, c.result != 0);
    EXPECT_EQ(player.GetCurrPlayState(), c.state);
    EXPECT_EQ(m_states->Last(), kGraphState[c.state]);
}

int Op(CTunewell& player, int op)
{
    return player.PlayOrPause(static_cast<PLAYOP>(op));
}

INSTANTIATE_TEST_SUITE_P(
    FromEachState, TunewellRequest,
    ::testing::Values(
        RequestCase{"PlayWhenStopped", STOPPED, [](CTunewell& p) { return Op(p, PLAYOP_PLAY); }, 1, 1},
        RequestCase{"PauseWhenStopped", STOPPED, [](CTunewell& p) { return Op(p, PLAYOP_PAUSE); }, 1, 2},
        RequestCase{"StopWhenStopped", STOPPED, [](CTunewell& p) { return Op(p, PLAYOP_STOP); }, 1, 0},
        RequestCase{"PlayWhenPlaying", PLAYING, [](CTunewell& p) { return Op(p, PLAYOP_PLAY); }, 1, 1},
        RequestCase{"PauseWhenPlaying", PLAYING, [](CTunewell& p) { return Op(p, PLAYOP_PAUSE); }, 1, 2},
        RequestCase{"StopWhenPlaying", PLAYING, [](CTunewell& p) { return Op(p, PLAYOP_STOP); }, 1, 0},
        RequestCase{"PlayWhenPaused", PAUSED, [](CTunewell& p) { return Op(p, PLAYOP_PLAY); }, 1, 1},
        RequestCase{"PauseWhenPaused", PAUSED, [](CTunewell& p) { return Op(p, PLAYOP_PAUSE); }, 1, 2},
        RequestCase{"StopWhenPaused", PAUSED, [](CTunewell& p) { return Op(p, PLAYOP_STOP); }, 1, 0},
        // Values that are no request change nothing.
        RequestCase{"OpOneWhenPlaying", PLAYING, [](CTunewell& p) { return Op(p, 1); }, 0, 1},
        RequestCase{"OpFourWhenPaused", PAUSED, [](CTunewell& p) { return Op(p, 4); }, 0, 2},
        RequestCase{"OpMinusOneWhenStopped", STOPPED, [](CTunewell& p) { return Op(p, -1); }, 0, 0},
        // ChangePlayState goes to the state of its number.
        RequestCase{"ChangeToZeroWhenPlaying", PLAYING, [](CTunewell& p) { return int(p.ChangePlayState(0)); }, 1, 0},
        RequestCase{"ChangeToOneWhenStopped", STOPPED, [](CTunewell& p) { return int(p.ChangePlayState(1)); }, 1, 1},
        RequestCase{"ChangeToTwoWhenPlaying", PLAYING, [](CTunewell& p) { return int(p.ChangePlayState(2)); }, 1, 2},
        RequestCase{"ChangeToThreeWhenPaused", PAUSED, [](CTunewell& p) { return int(p.ChangePlayState(3)); }, 0, 2},
        RequestCase{"ChangeToMinusOneWhenPlaying", PLAYING, [](CTunewell& p) { return int(p.ChangePlayState(-1)); }, 0, 1}),
    CaseName);

TEST(TunewellWithNothingLoaded, RefusesEveryRequestAndReportsZeroTimes)
{
    CTunewell player;
    EXPECT_EQ(player.GetCurrPlayState(), 0u);
    for (PLAYOP op : {PLAYOP_PLAY, PLAYOP_PAUSE, PLAYOP_STOP}) {
        EXPECT_EQ(player.PlayOrPause(op), 0) << op;
        EXPECT_EQ(player.GetCurrPlayState(), 0u) << op;
    }
    for (int state : {0, 1, 2})
        EXPECT_FALSE(player.ChangePlayState(state)) << state;
    __int64 total = -1, current = -1;
    EXPECT_LT(player.GetTotalTime(&total), 0);
    EXPECT_EQ(total, 0);
    EXPECT_LT(player.GetCurrTime(&current), 0);
    EXPECT_EQ(current, 0);
}

TEST(TunewellTimes, NullOutPointersAreRefused)
{
    CTunewell player;
    EXPECT_EQ(player.GetTotalTime(nullptr), E_POINTER);
    EXPECT_EQ(player.GetCurrTime(nullptr), E_POINTER);
    ASSERT_TRUE(player.LoadFile(ToneMp3().c_str()));
    EXPECT_EQ(player.GetTotalTime(nullptr), E_POINTER);
    EXPECT_EQ(player.GetCurrTime(nullptr), E_POINTER);
}

} // namespace
