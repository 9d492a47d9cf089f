#pragma once
// The player on a worker thread of its own, asked with a bound on every wait. When the thread
// does not answer in time (a platform graph hung in a stop, or a thread that could not start),
// that thread and its player are left behind to end when they can, the request counts as
// failed, and a fresh thread, whose player has nothing loaded, takes their place at the next
// request. Nothing ever waits for a thread left behind. Requests may come from several threads
// at once.
//
// Threads left behind are few: while kMostLeftBehind of them (in the process) have not ended,
// no new thread starts, and every request that would need one fails at once.

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>

#include "ComWorker.h"
#include "Player.h"

class CPlayerThread {
public:
    static constexpr int kMostLeftBehind = 4;

    CPlayerThread();
    // Ends playback and the thread, or leaves them behind when they do not end in time.
    ~CPlayerThread();
    CPlayerThread(const CPlayerThread&) = delete;
    CPlayerThread& operator=(const CPlayerThread&) = delete;

    // Runs request on the player's thread; its answer, or failed when the thread did not
    // answer within boundMs (its start and the player's making included). The request may run
    // after its caller has gone: it captures nothing of the caller's by reference.
    template <typename Answer>
    Answer Ask(DWORD boundMs, Answer failed, std::function<Answer(CPlayer&)> request)
    {
        const DWORD start = GetTickCount();
        const Crew crew = Current(boundMs);
        const DWORD spent = GetTickCount() - start;
        if (!crew.worker || spent >= boundMs)
            return failed;
        // The answer lives on its own, so a request that comes back too late writes nowhere
        // its caller has left; and the player is made, used and destroyed on the thread.
        auto answer = std::make_shared<Answer>(failed);
        CComWorker* worker = crew.worker.get(); // the thread holds its worker while a task runs
        const bool answered = crew.worker->Call(
            [answer, worker, player = crew.player, request] {
                if (!*player)
                    player->reset(new CPlayer(*worker));
                *answer = request(**player);
            },
            boundMs - spent);
        if (answered)
            return *answer;
        LeaveBehind(crew);
        return failed;
    }

private:
    // A worker thread and the player it makes at its first request.
    struct Crew {
        std::shared_ptr<CComWorker> worker;
        std::shared_ptr<std::unique_ptr<CPlayer>> player;
    };

    // The crew that takes requests, started afresh when there is none or it hung; none while
    // too many threads are left behind, or when it could not be had within boundMs.
    Crew Current(DWORD boundMs);
    // Lets the crew go unless another request has already put a new one in its place, or
    // holds the lock: the lock may be held for a whole start, longer than the caller's bound,
    // and the next request lets a hung crew go anyway.
    void LeaveBehind(const Crew& crew);
    // Hands the player to its thread to be destroyed there, and lets the thread go, waiting for
    // its end at most boundMs.
    static void Finish(Crew crew, DWORD boundMs);

    std::timed_mutex m_lock; // guards the members below; held for a start at most its bound
    Crew m_crew;
    bool m_refusing = false; // whether the last start was refused for the threads left behind
};
