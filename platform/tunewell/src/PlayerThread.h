#pragma once
// The player on a worker thread of its own, asked with a bound on every wait. When the thread
// does not answer in time (a platform graph hung in a stop, say), that thread and its player
// are left behind to end when they can, the request counts as failed, and a fresh player with
// nothing loaded takes their place at the next request. Nothing ever waits for a thread left
// behind.

#include <windows.h>

#include <functional>
#include <memory>

#include "ComWorker.h"
#include "Player.h"

class CPlayerThread {
public:
    CPlayerThread();
    // Ends playback and the thread, or leaves them behind when they do not end in time.
    ~CPlayerThread();
    CPlayerThread(const CPlayerThread&) = delete;
    CPlayerThread& operator=(const CPlayerThread&) = delete;

    // Runs request on the player's thread; its answer, or failed when the thread did not
    // answer within boundMs. The request may run after its caller has gone: it captures
    // nothing of the caller's by reference.
    template <typename Answer>
    Answer Ask(DWORD boundMs, Answer failed, std::function<Answer(CPlayer&)> request)
    {
        // A thread left behind is replaced at the next request, not by the one that waited for
        // it, so that this one keeps to its bound.
        if (!m_worker)
            Start();
        if (!m_player)
            return failed;
        // The answer lives on its own, so a request that comes back too late writes nowhere
        // its caller has left; and only the thread holds the player, so that it is destroyed
        // there whatever happens.
        auto answer = std::make_shared<Answer>(failed);
        if (m_worker->Call([answer, player = m_player, request] { *answer = request(*player); }, boundMs))
            return *answer;
        Finish(0); // left behind: the thread ends when its graph lets it
        return failed;
    }

private:
    void Start();
    // Hands the player to its thread to be destroyed there, and lets the thread go, waiting
    // for its end at most boundMs.
    void Finish(DWORD boundMs);

    std::shared_ptr<CComWorker> m_worker;
    std::shared_ptr<CPlayer> m_player; // made, used and destroyed on the worker's thread only
};
