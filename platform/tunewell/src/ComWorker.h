#pragma once
// A thread in a multi-threaded COM apartment of its own, which runs the tasks handed to it one
// at a time and, between tasks, watches one event handle (the playback graph's notices) and
// dispatches the messages of any window that a filter made on it. Callers need not have
// entered COM, and their apartments are left as they are.
//
// Every wait for the thread is bounded: a task that hangs (inside a platform graph, say) keeps
// no caller, and the thread is then left behind. The thread holds a reference to its worker, so
// what a hung task uses lives on until the task ends, if it ever does.

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class CComWorker {
public:
    // Starts the thread and returns once it has entered its apartment.
    static std::shared_ptr<CComWorker> Start();
    ~CComWorker();
    CComWorker(const CComWorker&) = delete;
    CComWorker& operator=(const CComWorker&) = delete;

    // True when the thread entered its apartment; tasks run on it either way.
    bool InApartment() const { return m_inApartment; }
    // Runs task on the thread, where it is also destroyed. True when it has run within
    // timeoutMs; otherwise the worker counts as hung and takes no further task.
    bool Call(std::function<void()> task, DWORD timeoutMs);
    // Hands the thread a last task and lets it end after it, leaving the apartment. True when
    // the thread has ended within timeoutMs; a hung thread is left to end when it can.
    bool Finish(std::function<void()> last, DWORD timeoutMs);
    // On the thread only: runs onSignal there whenever event is signalled, in place of the
    // event watched before; a null event watches nothing.
    void Watch(HANDLE event, std::function<void()> onSignal);

private:
    // Signalled when one task has run; shared with the caller who may have stopped waiting.
    class CDone;
    struct Job {
        std::function<void()> task;
        std::shared_ptr<CDone> done;
    };

    CComWorker();
    void Main();
    bool TakeJob(Job* job, bool* quit);
    static void DispatchMessages();

    std::mutex m_lock; // guards the jobs and the two flags below
    std::deque<Job> m_jobs;
    bool m_quit = false;
    bool m_hung = false;
    bool m_inApartment = false;
    HANDLE m_wake;
    HANDLE m_started;
    HANDLE m_ended;
    HANDLE m_watched = nullptr;
    std::function<void()> m_onWatched;
};
