#pragma once
// A thread in a multi-threaded COM apartment of its own, which runs the tasks handed to it one
// at a time and, between tasks, watches one event handle (the playback graph's notices) and
// dispatches the messages of any window that a filter made on it. Callers need not have
// entered COM, and their apartments are left as they are.
//
// Every wait for the thread is bounded: a task that hangs (inside a platform graph, say), or a
// thread that does not start, keeps no caller, and the thread is then left behind. The thread
// holds a reference to its worker, so what a hung task uses lives on until the task ends, if
// it ever does; and one to its module, so the library stays mapped until then.

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class CComWorker {
public:
    // Starts the thread and returns: tasks handed over before it runs wait for it. Waits at
    // most timeoutMs, for the module reference the thread takes along; null when no thread
    // could be made in that time.
    static std::shared_ptr<CComWorker> Start(DWORD timeoutMs);
    ~CComWorker();
    CComWorker(const CComWorker&) = delete;
    CComWorker& operator=(const CComWorker&) = delete;

    // Threads let go of before they ended (see Finish) that have not ended yet, in the process.
    static int LeftBehind() { return s_leftBehind; }

    // On the thread only: true when it entered its apartment; tasks run on it either way.
    bool InApartment() const { return m_inApartment; }
    // Runs task on the thread, where it is also destroyed. True when it has run within
    // timeoutMs, the thread's start included; otherwise the worker counts as hung and takes no
    // further task.
    bool Call(std::function<void()> task, DWORD timeoutMs);
    // Whether a task has not run within its caller's bound.
    bool Hung();
    // Hands the thread a last task and lets it end after it, leaving the apartment. True when
    // the thread has ended within timeoutMs; a thread that has not is left behind to end when
    // it can.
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
    // What a new thread is handed: its worker and its reference to the module.
    struct Launch {
        std::shared_ptr<CComWorker> worker;
        HMODULE module;
    };

    CComWorker();
    static DWORD WINAPI ThreadMain(void* launch);
    void Main();
    bool TakeJob(Job* job, bool* quit);
    void MarkEnded();
    static void DispatchMessages();

    static std::atomic<int> s_leftBehind;

    std::mutex m_lock; // guards the jobs and the flags below
    std::deque<Job> m_jobs;
    bool m_quit = false;
    bool m_hung = false;
    bool m_leftBehind = false;
    bool m_ended = false;
    bool m_inApartment = false; // the thread's own
    HANDLE m_wake;
    HANDLE m_endedEvent;
    HANDLE m_watched = nullptr;
    std::function<void()> m_onWatched;
};
