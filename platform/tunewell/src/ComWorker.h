#pragma once
// A thread in a multi-threaded COM apartment of its own, which runs the tasks handed to it one
// at a time and, between tasks, watches one event handle (the playback graph's notices) and
// dispatches the messages of any window that a filter made on it. Callers need not have
// entered COM, and their apartments are left as they are.

#include <windows.h>

#include <functional>
#include <mutex>
#include <thread>

class CComWorker {
public:
    // Starts the thread and returns once it has entered its apartment.
    CComWorker();
    // Leaves the apartment and ends the thread; tasks already handed over have run.
    ~CComWorker();
    CComWorker(const CComWorker&) = delete;
    CComWorker& operator=(const CComWorker&) = delete;

    // True when the thread entered its apartment; tasks run on it either way.
    bool InApartment() const { return m_inApartment; }
    // Runs task on the thread and returns when it has run.
    void Call(const std::function<void()>& task);
    // On the thread only: runs onSignal there whenever event is signalled, in place of the
    // event watched before; a null event watches nothing.
    void Watch(HANDLE event, std::function<void()> onSignal);

private:
    void Main();
    static void DispatchMessages();

    std::mutex m_callLock; // one task at a time
    const std::function<void()>* m_task = nullptr;
    bool m_quit = false;
    bool m_inApartment = false;
    HANDLE m_wake;
    HANDLE m_done;
    HANDLE m_watched = nullptr;
    std::function<void()> m_onWatched;
    std::thread m_thread;
};
