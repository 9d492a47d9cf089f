#include "ComWorker.h"

#include <objbase.h>

#include <thread>

class CComWorker::CDone {
public:
    CDone() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~CDone() { CloseHandle(m_event); }
    CDone(const CDone&) = delete;
    CDone& operator=(const CDone&) = delete;

    void Set() { SetEvent(m_event); }
    bool WaitFor(DWORD timeoutMs) { return WaitForSingleObject(m_event, timeoutMs) == WAIT_OBJECT_0; }

private:
    HANDLE m_event;
};

CComWorker::CComWorker()
    : m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_started(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_ended(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

CComWorker::~CComWorker()
{
    CloseHandle(m_wake);
    CloseHandle(m_started);
    CloseHandle(m_ended);
}

std::shared_ptr<CComWorker> CComWorker::Start()
{
    std::shared_ptr<CComWorker> worker(new CComWorker);
    // The thread owns a reference, so a thread left behind never outlives its worker.
    std::thread([worker] { worker->Main(); }).detach();
    // Entering an apartment on a new thread waits on nothing of anybody else's.
    WaitForSingleObject(worker->m_started, INFINITE);
    return worker;
}

bool CComWorker::Call(std::function<void()> task, DWORD timeoutMs)
{
    auto done = std::make_shared<CDone>();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_hung || m_quit)
            return false;
        m_jobs.push_back(Job{std::move(task), done});
    }
    SetEvent(m_wake);
    if (done->WaitFor(timeoutMs))
        return true;
    std::lock_guard<std::mutex> hold(m_lock);
    m_hung = true;
    return false;
}

bool CComWorker::Finish(std::function<void()> last, DWORD timeoutMs)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_quit)
            m_jobs.push_back(Job{std::move(last), std::make_shared<CDone>()});
        m_quit = true;
    }
    SetEvent(m_wake);
    return WaitForSingleObject(m_ended, timeoutMs) == WAIT_OBJECT_0;
}

void CComWorker::Watch(HANDLE event, std::function<void()> onSignal)
{
    m_watched = event;
    m_onWatched = event ? std::move(onSignal) : std::function<void()>();
}

bool CComWorker::TakeJob(Job* job, bool* quit)
{
    std::lock_guard<std::mutex> hold(m_lock);
    *quit = m_quit;
    if (m_jobs.empty())
        return false;
    *job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return true;
}

void CComWorker::Main()
{
    // Named, so that a crash report or a debugger tells the player's thread from the platform's.
    SetThreadDescription(GetCurrentThread(), L"Tunewell player");
    m_inApartment = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    SetEvent(m_started);
    bool quit = false;
    while (!quit) {
        const HANDLE handles[2] = {m_wake, m_watched};
        const DWORD count = m_watched ? 2 : 1;
        const DWORD woken = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0 + count) {
            DispatchMessages();
            continue;
        }
        if (woken == WAIT_OBJECT_0 + 1) {
            m_onWatched();
            continue;
        }
        if (woken == WAIT_FAILED) {
            // Only the watched handle can have gone bad; the wake event is ours.
            Watch(nullptr, nullptr);
            continue;
        }
        Job job;
        while (TakeJob(&job, &quit)) {
            job.task();
            // What the task holds goes here, in the apartment it was used in.
            job.task = nullptr;
            job.done->Set();
        }
    }
    Watch(nullptr, nullptr);
    if (m_inApartment)
        CoUninitialize();
    SetEvent(m_ended);
}

void CComWorker::DispatchMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
