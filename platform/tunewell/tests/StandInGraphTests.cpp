// The player over graphs that fail or hang: its state follows the graph, and no call waits on
// a graph for longer than a bounded time.

#include <gtest/gtest.h>

#include <memory>

#include "PlayerTesting.h"
#include "StandInGraph.h"
#include "Tunewell.h"

namespace {

// The longest a call may keep its caller, with room for a loaded machine.
const DWORD kCallBoundMs = 2000;
const double kReturnWithinSeconds = 4.0;

// A stop that stops the graph but cannot go back to the start is a stop all the same: the sound
// has ended, the player says it is stopped, and the next Play runs the graph again.
TEST(TunewellOverAGraph, AStopWhoseRewindFailsStillLeavesThePlayerStopped)
{
    StandInGraphs graphs;
    graphs.Script().rewind = E_FAIL;
    CTunewell player;
    ASSERT_TRUE(player.LoadFile(L"song.mp3"));
    ASSERT_EQ(player.PlayOrPause(PLAYOP_PLAY), 1);
    ASSERT_EQ(graphs.Script().runs.load(), 1);

    EXPECT_EQ(player.PlayOrPause(PLAYOP_STOP), 1);
    EXPECT_EQ(graphs.Script().states.Last(), State_Stopped);
    EXPECT_EQ(player.GetCurrPlayState(), 0u);

    EXPECT_EQ(player.PlayOrPause(PLAYOP_PLAY), 1);
    EXPECT_EQ(graphs.Script().runs.load(), 2);
    EXPECT_EQ(graphs.Script().states.Last(), State_Running);
    EXPECT_EQ(player.GetCurrPlayState(), 1u);
}

// Lets a hung stand-in go at the end of a test and waits for its thread to finish the stop.
class HungStop {
public:
    explicit HungStop(StandInScript& script) : m_script(script)
    {
        m_script.stopHangsUntil = m_release;
    }
    ~HungStop()
    {
        const int before = m_script.stops.load();
        SetEvent(m_release);
        WaitUntil(5000, [&] { return m_script.stops.load() > before; });
        m_script.stopHangsUntil = nullptr;
        CloseHandle(m_release);
    }
    HungStop(const HungStop&) = delete;
    HungStop& operator=(const HungStop&) = delete;

private:
    StandInScript& m_script;
    HANDLE m_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

// A stop that never comes back (Wine's MP3 graphs have done it) is reported as failed within
// the bound; the hung graph stays behind, and the player plays the next file.
TEST(TunewellOverAGraph, AStopThatHangsIsReportedWithinTheBoundAndTheNextFilePlays)
{
    StandInGraphs graphs;
    std::shared_ptr<CTunewell> player(new CTunewell);
    ASSERT_TRUE(player->LoadFile(L"song.mp3"));
    ASSERT_EQ(player->PlayOrPause(PLAYOP_PLAY), 1);
    {
        HungStop hung(graphs.Script());
        auto stopped = std::make_shared<int>(-1);
        const double start = Now();
        ASSERT_TRUE(RunWithin(10000, [player, stopped] { *stopped = player->PlayOrPause(PLAYOP_STOP); }))
            << "the stop kept its caller";
        const double waited = Now() - start;
        EXPECT_GE(waited, kCallBoundMs / 1000.0 * 0.9);
        EXPECT_LT(waited, kReturnWithinSeconds);
        EXPECT_EQ(*stopped, 0);
        EXPECT_EQ(player->GetCurrPlayState(), 0u);
        EXPECT_EQ(player->PlayOrPause(PLAYOP_PLAY), 0) << "nothing is loaded once the graph is left behind";

        // The next file plays on a graph of its own while the hung one is still stuck.
        graphs.Script().stopHangsUntil = nullptr;
        ASSERT_TRUE(player->LoadFile(L"next.mp3"));
        EXPECT_EQ(graphs.Script().made.load(), 2);
        EXPECT_EQ(player->PlayOrPause(PLAYOP_PLAY), 1);
        EXPECT_EQ(player->GetCurrPlayState(), 1u);
        EXPECT_EQ(player->PlayOrPause(PLAYOP_STOP), 1);
    }
}

// Deleting the player while its graph hangs in a stop returns within the bound: the window
// that owns the player can always close.
TEST(TunewellOverAGraph, DeletingThePlayerWhileItsGraphHangsReturnsWithinTheBound)
{
    StandInGraphs graphs;
    CTunewell* player = new CTunewell;
    ASSERT_TRUE(player->LoadFile(L"song.mp3"));
    ASSERT_EQ(player->PlayOrPause(PLAYOP_PLAY), 1);
    HungStop hung(graphs.Script());
    const double start = Now();
    ASSERT_TRUE(RunWithin(10000, [player] { delete player; })) << "the destructor kept its caller";
    EXPECT_LT(Now() - start, kReturnWithinSeconds);
}

} // namespace
