// Threads the player leaves behind: a player whose thread cannot start fails within its bounds
// and starts afresh once it can, requests from several threads that time out together leave
// one player behind between them, and the threads left behind stay few.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "LoaderLock.h"
#include "PlayerTesting.h"
#include "PlayerThread.h"
#include "StandInGraph.h"
#include "Tunewell.h"

namespace {

// The bounds the player's header promises, and room on top for a loaded machine.
const double kLoadBoundSeconds = 5.0;
const double kCallBoundSeconds = 2.0;
const double kSlackSeconds = 2.0;

// Sets an event when the test ends, so that whatever hangs on it goes on, and waits a little
// for the graphs made so far to have ended their hang.
class Release {
public:
    explicit Release(StandInScript& script) : m_script(script) {}
    ~Release()
    {
        SetEvent(m_event);
        m_script.openHangsUntil = nullptr;
        m_script.stopHangsUntil = nullptr;
        WaitUntil(5000, [] { return CComWorker::LeftBehind() == 0; });
        CloseHandle(m_event);
    }
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;

    HANDLE Event() const { return m_event; }
    void Now() { SetEvent(m_event); }

private:
    StandInScript& m_script;
    HANDLE m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

// One call from the caller's thread, timed; fails the test when it keeps its caller past
// limitSeconds.
template <typename Answer, typename Call>
Answer Timed(CallerThread& caller, double limitSeconds, Answer none, Call call, double* took)
{
    auto answer = std::make_shared<Answer>(none);
    const double start = Now();
    const bool returned = caller.Run(DWORD(limitSeconds * 1000 * 3), [answer, call] { *answer = call(); });
    *took = Now() - start;
    EXPECT_TRUE(returned) << "the call kept its caller";
    EXPECT_LT(*took, limitSeconds);
    return *answer;
}

// A graph hangs in its load while it holds the loader's lock, so no thread can start until it
// lets go: every request fails within its own bound meanwhile, and once the loader is free the
// next request starts a fresh player that plays.
TEST(TunewellLeftBehind, RequestsFailWithinTheirBoundWhileNoThreadCanStartAndThenStartAfresh)
{
    StandInGraphs graphs;
    Release release(graphs.Script());
    CallerThread caller;
    std::shared_ptr<CTunewell> player(new CTunewell);
    graphs.Script().openHoldsLoader = true;
    graphs.Script().openHangsUntil = release.Event();

    double took = 0;
    EXPECT_FALSE(Timed(caller, kLoadBoundSeconds + kSlackSeconds, true,
                       [player] { return player->LoadFile(L"song.mp3"); }, &took));
    EXPECT_GE(took, kLoadBoundSeconds * 0.9);
    EXPECT_EQ(Timed(caller, kCallBoundSeconds + kSlackSeconds, 9u, [player] { return player->GetCurrPlayState(); },
                    &took),
              0u);
    EXPECT_EQ(Timed(caller, kCallBoundSeconds + kSlackSeconds, 9, [player] { return player->PlayOrPause(PLAYOP_PLAY); },
                    &took),
              0);
    EXPECT_FALSE(Timed(caller, kLoadBoundSeconds + kSlackSeconds, true,
                       [player] { return player->LoadFile(L"song.mp3"); }, &took));
    EXPECT_EQ(graphs.Script().made.load(), 1) << "a graph was made without a thread to make it on";

    graphs.Script().openHoldsLoader = false;
    graphs.Script().openHangsUntil = nullptr;
    release.Now();
    EXPECT_TRUE(Timed(caller, kLoadBoundSeconds + kSlackSeconds, false,
                      [player] { return player->LoadFile(L"next.mp3"); }, &took));
    EXPECT_EQ(graphs.Script().made.load(), 2);
    EXPECT_EQ(player->PlayOrPause(PLAYOP_PLAY), 1);
    EXPECT_EQ(player->GetCurrPlayState(), 1u);
    EXPECT_EQ(graphs.Script().states.Last(), State_Running);
}

// The player is made while the caller holds the loader, so its thread is made but cannot
// start: the first request fails within its bound, and once the loader is free the next request
// starts a fresh player that plays.
TEST(TunewellLeftBehind, AThreadThatDoesNotStartCountsAsHungAndTheNextRequestStartsAfresh)
{
    StandInGraphs graphs;
    CallerThread caller;
    auto player = std::make_shared<std::shared_ptr<CTunewell>>();
    auto cookie = std::make_shared<ULONG_PTR>(0);
    ASSERT_TRUE(caller.Run(DWORD(kCallBoundSeconds + kSlackSeconds) * 1000, [player, cookie] {
        *cookie = HoldLoader();
        player->reset(new CTunewell);
    })) << "making the player kept its caller";

    double took = 0;
    EXPECT_EQ(Timed(caller, kCallBoundSeconds + kSlackSeconds, 9u, [player] { return (*player)->GetCurrPlayState(); },
                    &took),
              0u);
    EXPECT_GE(took, kCallBoundSeconds * 0.9);
    ASSERT_TRUE(caller.Run(10000, [cookie] { ReleaseLoader(*cookie); }));

    EXPECT_TRUE((*player)->LoadFile(L"song.mp3"));
    EXPECT_EQ(graphs.Script().made.load(), 1);
    EXPECT_EQ((*player)->PlayOrPause(PLAYOP_PLAY), 1);
    EXPECT_EQ((*player)->GetCurrPlayState(), 1u);
    player->reset();
    EXPECT_TRUE(WaitUntil(10000, [] { return CComWorker::LeftBehind() == 0; })) << "the late thread did not end";
}

// A load hangs while its graph holds the loader; a state request queued behind it times out and
// lets the thread go, and a later load from a third thread waits out its bound for a new thread
// that cannot start. The hung load still returns within its own bound, though the later load
// is busy starting a thread when it times out.
TEST(TunewellLeftBehind, ARequestThatTimesOutWhileAnotherStartsAThreadKeepsToItsBound)
{
    StandInGraphs graphs;
    Release release(graphs.Script());
    std::shared_ptr<CTunewell> player(new CTunewell);
    // Running before the loader is held, as no thread can start afterwards.
    CallerThread hungLoad, stateRequest, laterLoad;
    for (CallerThread* caller : {&hungLoad, &stateRequest, &laterLoad})
        ASSERT_TRUE(caller->Run(10000, [] {})) << "a caller's thread did not start";
    graphs.Script().openHoldsLoader = true;
    graphs.Script().openHangsUntil = release.Event();

    auto hungTook = std::make_shared<std::atomic<double>>(-1);
    auto hungStart = std::make_shared<std::atomic<double>>(Now());
    // Not waited for here: it returns while the others run.
    hungLoad.Run(0, [player, hungTook, hungStart] {
        *hungStart = Now();
        player->LoadFile(L"song.mp3");
        *hungTook = Now() - *hungStart;
    });
    const bool opened = WaitUntil(10000, [&] { return graphs.Script().made.load() == 1; });
    // Reporting a failure may need the loader, so the calls are checked once it is free.
    const double stateStart = Now();
    const bool stateReturned = stateRequest.Run(DWORD(kCallBoundSeconds + kSlackSeconds) * 3000,
                                                [player] { player->GetCurrPlayState(); });
    const double stateTook = Now() - stateStart;
    // The later load starts while the hung one still waits, well before its bound ends.
    const double startLaterAt = *hungStart + kLoadBoundSeconds * 0.6;
    WaitUntil(DWORD(kLoadBoundSeconds * 1000), [&] { return Now() >= startLaterAt || *hungTook >= 0; });
    auto laterLoaded = std::make_shared<std::atomic<bool>>(true);
    const bool laterReturned = laterLoad.Run(DWORD(kLoadBoundSeconds + kSlackSeconds) * 3000,
                                             [player, laterLoaded] { *laterLoaded = player->LoadFile(L"song.mp3"); });
    const bool hungReturned =
        WaitUntil(DWORD((kLoadBoundSeconds + kSlackSeconds) * 3000), [&] { return *hungTook >= 0; });
    release.Now();

    ASSERT_TRUE(opened);
    EXPECT_TRUE(stateReturned && laterReturned) << "a call kept its caller";
    EXPECT_LT(stateTook, kCallBoundSeconds + kSlackSeconds);
    EXPECT_FALSE(*laterLoaded) << "a load succeeded without a thread to load on";
    ASSERT_TRUE(hungReturned) << "the hung load kept its caller";
    EXPECT_LT(hungTook->load(), kLoadBoundSeconds + kSlackSeconds);
}

// Requests from several threads at once on a graph that hangs all time out together; each
// returns within its bound, and the player then plays the next file.
TEST(TunewellLeftBehind, RequestsFromSeveralThreadsThatTimeOutTogetherLeaveAWorkingPlayer)
{
    const int kCallers = 8;
    StandInGraphs graphs;
    Release release(graphs.Script());
    std::shared_ptr<CTunewell> player(new CTunewell);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(player->LoadFile(L"song.mp3")) << "round " << round;
        ASSERT_EQ(player->PlayOrPause(PLAYOP_PLAY), 1) << "round " << round;
        graphs.Script().stopHangsUntil = release.Event();
        // Each caller waits for the others, then stops the player or reads its state; what a
        // caller that hangs uses is its own.
        auto go = std::shared_ptr<void>(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
        std::vector<std::shared_ptr<std::atomic<double>>> took;
        for (int n = 0; n < kCallers; ++n) {
            auto own = std::make_shared<std::atomic<double>>(-1);
            took.push_back(own);
            std::thread([player, go, own, n] {
                WaitForSingleObject(go.get(), 10000);
                const double start = Now();
                if (n % 2)
                    player->PlayOrPause(PLAYOP_STOP);
                else
                    player->GetCurrPlayState();
                *own = Now() - start;
            }).detach();
        }
        SetEvent(go.get());
        ASSERT_TRUE(WaitUntil(20000, [&] {
            for (const auto& t : took)
                if (*t < 0)
                    return false;
            return true;
        })) << "a request kept its caller, round " << round;
        for (int n = 0; n < kCallers; ++n)
            EXPECT_LT(took[n]->load(), kCallBoundSeconds + kSlackSeconds) << "caller " << n << ", round " << round;
        graphs.Script().stopHangsUntil = nullptr;
        EXPECT_EQ(player->GetCurrPlayState(), 0u);
    }
    release.Now();
    ASSERT_TRUE(WaitUntil(10000, [] { return CComWorker::LeftBehind() == 0; })) << "the hung graphs did not end";
    ASSERT_TRUE(player->LoadFile(L"next.mp3"));
    EXPECT_EQ(player->PlayOrPause(PLAYOP_PLAY), 1);
    EXPECT_EQ(player->GetCurrPlayState(), 1u);
}

// Ten stops that hang leave at most the cap of threads behind; loads are refused at once
// beyond it, and once the hung graphs end the player loads again.
TEST(TunewellLeftBehind, ThreadsLeftBehindAreCappedAndLoadsComeBackWhenTheyEnd)
{
    StandInGraphs graphs;
    Release release(graphs.Script());
    const int before = ThreadsOfThisProcess();
    std::shared_ptr<CTunewell> player(new CTunewell);
    int refusedLoads = 0;
    for (int round = 0; round < 10; ++round) {
        if (!player->LoadFile(L"song.mp3")) {
            ++refusedLoads;
            continue;
        }
        ASSERT_EQ(player->PlayOrPause(PLAYOP_PLAY), 1);
        graphs.Script().stopHangsUntil = release.Event();
        EXPECT_EQ(player->PlayOrPause(PLAYOP_STOP), 0) << "the stop did not hang, round " << round;
        graphs.Script().stopHangsUntil = nullptr;
    }
    const int during = ThreadsOfThisProcess();
    std::printf("threads: %d before, %d with the hung graphs; %d loads refused\n", before, during, refusedLoads);
    EXPECT_LE(during - before, CPlayerThread::kMostLeftBehind + 1);
    EXPECT_EQ(refusedLoads, 10 - CPlayerThread::kMostLeftBehind);
    EXPECT_EQ(graphs.Script().made.load(), CPlayerThread::kMostLeftBehind);

    release.Now();
    ASSERT_TRUE(WaitUntil(10000, [] { return CComWorker::LeftBehind() == 0; })) << "the hung graphs did not end";
    EXPECT_TRUE(player->LoadFile(L"next.mp3"));
    EXPECT_EQ(player->PlayOrPause(PLAYOP_PLAY), 1);
}

} // namespace
